/*
 * Fills the setup from which the engine starts a session: component types, roster, closing scene
 * and hints about the playing field. The hints are functions without state of their own; each one
 * reads the runtime it is handed, so its answer fits the objects present at the moment of the
 * call.
 */
#include "app/Game.h"

#include "app/Closing.h"
#include "endless/EndlessTypes.h"
#include "engine/Elements.h"
#include "engine/Paths.h"
#include "engine/Physics.h"
#include "elements/Colors.h"
#include "elements/Gear.h"
#include "elements/LevelElements.h"
#include "elements/OneWayGate.h"
#include "elements/Portal.h"
#include "elements/Switch.h"
#include "engine/render/Look.h"
#include "frontend/FrontendTypes.h"
#include "game/GameTypes.h"
#include "game/RotationDrivers.h"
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
  // A switch's door is a way through once the switch is held, a one-way gate is one (the search
  // finds which way); balls of a colour go to their goals.
  g.fieldHints.doors = [](engine::Runtime& r) {
    std::vector<Id> doors;
    // An object with both a Switch and a OneWayGate counts as the switch only: its door is listed,
    // not the object itself.
    for (Id id : r.Order())
      if (auto* sw = r.Find<Switch>(id)) doors.push_back(r.FindByName(sw->door));
      else if (r.Find<OneWayGate>(id)) doors.push_back(id);
    return doors;
  };
  g.fieldHints.portals = [](engine::Runtime& r) {
    std::vector<engine::endless::FieldHints::Way> ways;
    // Each way leads from a portal to its partner, so two portals that name each other give two
    // entries. A partner whose id has gen 0 is left out.
    for (Id id : r.Order())
      if (auto* p = r.Find<Portal>(id))
        if (Id exit = r.FindByName(p->partner); exit.gen) ways.push_back({id, exit, p->radius});
    return ways;
  };
  g.fieldHints.turners = [](engine::Runtime& r) {
    std::vector<Id> turners;
    for (Id id : r.Order())
      if (r.Find<Gear>(id) || r.Find<MenuSpin>(id)) turners.push_back(id);
    return turners;
  };
  g.fieldHints.colorOf = [](engine::Runtime& r, Id object) -> std::string {
    if (auto* goal = r.Find<GoalColor>(object)) return goal->color;
    if (auto* ball = r.Find<BallColor>(object)) return ball->color;
    return "";
  };
  return g;
}

}  // namespace vx::app
