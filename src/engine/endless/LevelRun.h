#pragma once
// One in-process run of a level on the headless runner's fixed clock, and the distance each ball
// still has to go to the goal along the puzzle's passages: what the level tools and the in-game
// prover of generated levels share.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "engine/Physics.h"
#include "engine/Session.h"

namespace vx::engine::endless {

constexpr double kDt = Runtime::kPhysicsStep;
// Pointer positions for the two halves of the default 1080-pixel screen.
constexpr int kRightX = 900, kLeftX = 180;

enum Act : int8_t { None = 0, Right = 1, Left = 2 };

/// One level run. A win is the first write of the saved progress key; a loss is a task pending
/// before it (in a level only the flow controller starts tasks, so one pending before a win is a
/// reload).
struct Run {
  std::unique_ptr<Session> session;
  bool won = false, lost = false;
  double winAt = -1;

  /// A level of a roster, by build index.
  Run(const GameSetup& game, const std::string& roster, int index, const std::string& script);
  /// A scene made in memory; `winKey` is the settings key its flow controller writes on a win;
  /// `document`, the text as ParseJson reads it, if the caller keeps it for many runs.
  Run(const GameSetup& game, const std::string& sceneText, const std::string& winKey, const std::string& script,
      std::shared_ptr<const Json> document = nullptr);
  Runtime& rt() { return *session->runtime; }
  /// Replaces the pointer script; only a script that extends the one played so far keeps its place.
  void SetScript(const std::string& script);
  /// Plays frames, as the headless runner does, until `t` or the end of the level run.
  void Until(double t);
  /// One frame with the pointer as the caller set it (no script).
  void Step();
  /// Holds the pointer on one half of the screen, or lifts it, from the next frame on. Only for a
  /// run with no script of its own: the events join the script.
  void Hold(Act a);
  Act held = None;

 private:
  void Listen(std::string winKey);
};

/// Shortest distance to the goal through free space, in the puzzle's own frame.
struct Field {
  float cell = 0.05f;
  float x0 = 0, y0 = 0;
  int w = 0, h = 0;
  std::vector<float> dist;  // negative: blocked
  /// For balls of a colour: the distances to the goals that take it.
  std::map<std::string, std::vector<float>> byColor;
  std::function<std::string(Runtime&, Id)> colorOf;
  float ballRadius = 0.25f;
  float far = 100;

  float At(b2Vec2 p) const;
  float At(b2Vec2 p, const std::vector<float>& map) const;
  /// The distance for this ball, by its colour.
  float ForBall(Runtime& rt, Id ball, b2Vec2 local) const;
};

Body* PuzzleBody(Runtime& rt);
/// False when the level has no turning puzzle body with a goal on it.
bool BuildField(Runtime& rt, Field& f, const FieldHints& hints = {});

/// The dynamic bodies of the balls still in play.
std::vector<b2Body*> BallBodies(Runtime& rt);

/// Balls left and the sum of their distances to go: lower is nearer a win.
struct Progress {
  int balls = 0;
  float score = 0;
};
Progress Measure(Runtime& rt, const Field& field);

}  // namespace vx::engine::endless
