#pragma once
// The system services on the web: links in a new tab, the browser's share sheet where it has one (else
// the share panel, whose Copy writes the real clipboard), and settings kept in IndexedDB.
namespace vx::engine {
class SystemServices;
}

namespace vx::web {

/// Call once the session is made.
void UseWebServices(engine::SystemServices& services);

/// Settings live in memory-backed files mounted over IndexedDB: after each save the changed files are
/// written back. Each write-back is one IndexedDB transaction, so a closed tab leaves the old file or
/// the new one, never a part of either.
void SaveSettings();

}  // namespace vx::web
