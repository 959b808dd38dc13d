#include "app/Game.h"

#include "app/Closing.h"
#include "endless/EndlessTypes.h"
#include "engine/Elements.h"
#include "engine/Paths.h"
#include "engine/Physics.h"
#include "elements/LevelElements.h"
#include "engine/render/Look.h"
#include "frontend/FrontendTypes.h"
#include "game/GameTypes.h"
#include "play/PlayTypes.h"

namespace vx::app {

void RegisterAllTypes(Registry& r) {
  engine::RegisterPhysicsTypes(r);
  engine::RegisterElementTypes(r);
  engine::RegisterLookTypes(r);
  RegisterLevelElements(r);
  RegisterGameTypes(r);
  RegisterFrontendTypes(r);
  play::RegisterPlayTypes(r);
  endless::RegisterEndlessTypes(r);
}

engine::GameSetup Setup() {
  engine::GameSetup g;
  g.registerTypes = RegisterAllTypes;
  g.defaultRoster = engine::DefaultRoster();
  g.pastRoster = ClosingScene;
  return g;
}

}  // namespace vx::app
