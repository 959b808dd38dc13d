// The game in a web page: the browser backend over the same session as the desktop game.
#include "app/Game.h"
#include "engine/web/WebLoop.h"

int main() {
  vx::engine::Options options;
  // The page's file system: the assets are packed in at /assets, the settings sit on IndexedDB
  // under the home folder (mounted before main runs).
  options.roster = "/assets/scenes/roster.json";
  options.quiet = true;
  return vx::web::Run(vx::app::Setup(), options);
}
