/*
 * Finds the asset and font folders at run time. An environment variable wins and is returned
 * unchecked; otherwise the folders near the running program are tried, and one counts only when a
 * known file is in it.
 */
#include "engine/Paths.h"

#include <cstdlib>
#include <filesystem>

#ifndef VX_DATA_FROM_BIN
#define VX_DATA_FROM_BIN "../share/vexalune"
#endif

namespace vx::engine {

namespace fs = std::filesystem;

namespace {

const char* const kSystemFonts = "/usr/share/fonts/truetype/dejavu";

// Empty when the link cannot be read; AssetDir then gives up and FontDir falls back to the
// system's folder.
fs::path ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

bool Has(const fs::path& dir, const char* file) {
  std::error_code ec;
  return !dir.empty() && fs::is_regular_file(dir / file, ec);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string AssetDir() {
  if (std::string env = Env("VEXALUNE_ASSETS"); !env.empty()) return env;
  fs::path bin = ProgramDir();
  if (bin.empty()) return "";
  if (fs::path data = (bin / VX_DATA_FROM_BIN).lexically_normal(); Has(data, "scenes/roster.json")) return data.string();
  fs::path dir = bin;
  // From /src/build/bin this tries /src/build/bin/assets, /src/build/assets and /src/assets.
  for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path()) {
    if (Has(dir / "assets", "scenes/roster.json")) return (dir / "assets").string();
    if (dir == dir.root_path()) break;
  }
  return "";
}

std::string DefaultRoster() {
  std::string dir = AssetDir();
  return (dir.empty() ? std::string("assets") : dir) + "/scenes/roster.json";
}

std::string FontDir() {
  if (std::string env = Env("VEXALUNE_FONTS"); !env.empty()) return env;
  if (fs::path bin = ProgramDir(); !bin.empty()) {
    fs::path fonts = (bin / VX_DATA_FROM_BIN / "fonts").lexically_normal();
    if (Has(fonts, "DejaVuSans.ttf") && Has(fonts, "DejaVuSans-Bold.ttf")) return fonts.string();
  }
  return kSystemFonts;
}

}  // namespace vx::engine
