#pragma once
// What the player reaches past the last level: the roster has no end marker, so a win there asks
// for the next build index, and a later start of the app asks for it again.
#include <functional>
#include <string>

namespace vx::app {

/// The scene file shown for any build index past the roster's end: "closing.json" beside the
/// roster. Returns a resolver for Runtime::pastRoster; it gives "" (refuse) when that file is absent.
std::function<std::string(int)> ClosingScene(const std::string& rosterPath);

}  // namespace vx::app
