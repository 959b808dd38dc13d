#include "app/Game.h"

#include <filesystem>

#include "app/Closing.h"
#include "engine/Elements.h"
#include "engine/Physics.h"
#include "engine/render/Look.h"
#include "frontend/FrontendTypes.h"
#include "game/GameTypes.h"

#ifndef VX_SOURCE_ASSETS
#define VX_SOURCE_ASSETS "assets"
#endif

namespace vx::app {

namespace fs = std::filesystem;

void RegisterAllTypes(Registry& r) {
  engine::RegisterPhysicsTypes(r);
  engine::RegisterElementTypes(r);
  engine::RegisterLookTypes(r);
  RegisterGameTypes(r);
  RegisterFrontendTypes(r);
}

std::string AssetDir() {
  if (const char* env = std::getenv("VEXALUNE_ASSETS"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && fs::exists(exe.parent_path() / "assets" / "scenes" / "roster.json", ec))
    return (exe.parent_path() / "assets").string();
  return VX_SOURCE_ASSETS;
}

std::string DefaultRoster() { return AssetDir() + "/scenes/roster.json"; }

engine::GameSetup Setup() {
  engine::GameSetup g;
  g.registerTypes = RegisterAllTypes;
  g.defaultRoster = DefaultRoster();
  g.pastRoster = ClosingScene;
  return g;
}

}  // namespace vx::app
