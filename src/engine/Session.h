#pragma once
// One run of the game: a runtime with every component type, the roster, the settings store, the
// pointer script, and the one frame function every backend drives (see engine/Backend.h).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Context.h"
#include "engine/PointerRouter.h"
#include "engine/Runtime.h"
#include "engine/Settings.h"

namespace vx::engine {

class Backend;
namespace endless {
class LevelMaker;

/// What the engine cannot tell of a level's elements by itself, for the distance field of the level
/// tools and of the prover: the doors that open (a way through), and the colour of a ball or a goal
/// ("" for none). The game fills them from its own types.
struct FieldHints {
  std::function<std::vector<Id>(Runtime&)> doors;
  std::function<std::string(Runtime&, Id)> colorOf;
  /// A ball whose centre comes within `radius` of `entry` goes on from `exit`'s centre.
  struct Way {
    Id entry, exit;
    float radius = 0;
  };
  std::function<std::vector<Way>(Runtime&)> portals;
  /// Bodies of their own that only turn about their centre on the puzzle (gears, mills): a ball
  /// gets past their arms in time, but never through the hub they always cover.
  std::function<std::vector<Id>(Runtime&)> turners;
};
}  // namespace endless

struct InputEvent {
  enum class Kind { Down, Move, Up, Press };
  double time = 0;
  Kind kind = Kind::Down;
  float x = 0;
  std::optional<float> y;
  std::string target;  // for Press
  int line = 0;
};

/// Parses a pointer script; throws FileError naming the line.
std::vector<InputEvent> ParseInput(const std::string& text, const std::string& label);

struct Options {
  std::string roster;  // empty: the game's own
  int start = 0;
  /// A scene made in memory to start with instead of the roster's `start` (a level being proved).
  std::string sceneText, sceneLabel;
  /// sceneText as ParseJson reads it, if the caller has it (a proof loads its level many times).
  std::shared_ptr<const Json> sceneDocument;
  /// Generated levels are proved on a worker thread (the desktop); otherwise in slices of each frame.
  bool proveOnThread = false;
  /// Today's date for the daily level, "YYYY-MM-DD" in UTC; empty: the system clock's.
  std::string date;
  std::string prefs;  // empty: the default settings file; "-" keeps settings in memory only
  std::optional<double> seconds;
  std::optional<long> frames;
  std::string input;
  int width = 1080, height = 1920;
  /// The screen's covered edges in pixels; a backend that can ask the system reports its own.
  ui::Insets safe;
  std::string trace;
  bool quiet = false;
  /// Gets every trace event from the start, the settings' first read included (a web page, a test).
  std::function<void(const Json&)> listener;
};

/// What the game above the engine brings to a session: its component types and its scenes.
struct GameSetup {
  std::function<void(Registry&)> registerTypes;
  /// The roster used when the options name none.
  std::string defaultRoster;
  /// For a roster, what Runtime::pastRoster answers (empty: loads past the roster are refused).
  std::function<std::function<std::string(int)>(const std::string& roster)> pastRoster;
  endless::FieldHints fieldHints;
};

/// Today's date in UTC, "YYYY-MM-DD".
std::string UtcDate();

/// The number of fixed-clock frames that reach game time `seconds` (the frame starting there included).
long FramesUntil(double seconds);

class Session {
 public:
  Session(const Options& options, const GameSetup& game);
  ~Session();
  /// False (with errors written) when the roster, the settings or the pointer script are unusable.
  bool Ready() const { return ready_; }

  Trace trace;
  std::unique_ptr<Settings> settings;
  /// The engine as its pieces see it; it outlives the runtime.
  std::unique_ptr<Context> context;
  std::unique_ptr<Runtime> runtime;
  /// Every pointer event goes through it, the window's and the script's.
  std::unique_ptr<PointerRouter> router;
  std::unique_ptr<endless::LevelMaker> maker;
  std::vector<InputEvent> input;

  enum class FrameResult { Running, Quit, Failed };
  /// The frame function: the backend's pending events, the script's events that fall due, then one
  /// runtime frame of `dt` seconds, whose render step calls the backend's render hook (drawing when
  /// `draw`). Failed (with an error written) when the first frame could not load the start scene;
  /// Quit when the player asked to quit.
  FrameResult Frame(double dt, bool draw = true);
  /// Connects a backend (null: none, as headless); it must outlive the session or be detached.
  void Attach(Backend* backend);

  /// The state at this moment: scene, name, sky properties, texts, balls and every active object.
  Json State();
  /// Writes the end-of-run state event.
  void End();

 private:
  /// Applies the script's events that fall due at the current game time.
  void ApplyInput();
  Backend* backend_ = nullptr;
  size_t nextInput_ = 0;
  glm::vec2 scriptAt_{0.0f};  // where the script's pointer was last put
  long frames_ = 0;
  int start_ = 0;
  double frameDt_ = 0;
  bool draw_ = true;
  bool ready_ = false;
};

}  // namespace vx::engine
