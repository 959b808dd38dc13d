#pragma once
// Levels made from a seed: the same shape as the shipped ones (a turning puzzle body with its walls,
// the goal and the parts as its children, balls, the red trough, the play screens around them),
// built from the game's elements. The same seed and parts give the same scene text, byte for byte,
// on every build: the geometry is whole centimetres and the chance is integer (Random.h).
#include <cstdint>
#include <string>

#include "engine/Trace.h"

namespace vx::engine::endless {

/// What the generator takes from the game's content: the colour language ("look": material per
/// kind of part; "colors": per ball colour, the "ball" and "goal" materials) and the play screens
/// that go around every level ("screens": scene objects); and the level's label and camera as the
/// roster's levels have them ("label", "camera": scene objects; the generator's own without them).
struct Parts {
  Json look;
  Json screens;
  Json colors = Json::object();
  Json label = nullptr, camera = nullptr;
};
/// Reads the parts file; throws FileError naming the file and the key.
Parts ReadParts(const std::string& path);

/// The game's newer elements, as a level's plan may ask for them.
enum Element : int { kSwitch = 1, kMagnet = 2, kColors = 4, kGate = 8, kPortal = 16, kGear = 32 };

struct LevelPlan {
  uint64_t seed = 1;
  /// 1 and up: more parts, more red and more balls as it grows (capped).
  int difficulty = 1;
  /// Which of the newer elements the level is built round (Element bits).
  int elements = 0;
  /// The level that first shows its one element, set out plainly.
  bool teaches = false;
  /// Little else round the elements and no red of its own: a teaching level, and the plainer
  /// candidates that follow when the first few of a level are all refused.
  bool calm = false;
  std::string name;
  /// The flow controller's mode: "endless" (the next generated level follows) or "daily".
  std::string mode = "endless";
  /// The settings key of the level's best time ("" keeps none).
  std::string bestKey;
};

/// Candidate `candidate` (0, 1, ...) for level `level` of the endless run: every player's run is the
/// same, and the first candidate that passes the proof is the level. From candidate kPlainerAfter on
/// the candidates are plainer (calm, one element at most), and from kPlainAfter on plain levels of
/// the first few's kind, which nearly always pass at once: the wait for a level stays bounded.
constexpr int kPlainerAfter = 4, kPlainAfter = 6;
LevelPlan EndlessPlan(int level, int candidate);
/// The same for the daily level of a UTC date ("2026-12-23").
LevelPlan DailyPlan(const std::string& date, int candidate);
/// The quickest win a level of this difficulty may have: later levels take longer.
double ShortestWin(int difficulty);
/// The settings key a level's flow controller writes on a win, by mode.
std::string WinKey(const std::string& mode);

/// The scene text of the level. Needs the parts' "look"; "screens" may be empty.
std::string Generate(const LevelPlan& plan, const Parts& parts);

}  // namespace vx::engine::endless
