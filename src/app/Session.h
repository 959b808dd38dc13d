#pragma once
// One run of the game: a runtime with every component type, the roster, the settings store and the
// pointer script. The desktop game, the headless runner, the tools and the tests all start here.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/Settings.h"

namespace vx::app {

struct InputEvent {
  enum class Kind { Down, Move, Up, Press };
  double time = 0;
  Kind kind = Kind::Down;
  float x = 0;
  std::optional<float> y;
  std::string target;  // for Press
  int line = 0;
};

/// Parses a pointer script; throws engine::FileError naming the line.
std::vector<InputEvent> ParseInput(const std::string& text, const std::string& label);

/// The asset folder: $VEXALUNE_ASSETS, else the one beside the program, else the source tree's.
std::string AssetDir();
std::string DefaultRoster();

struct Options {
  std::string roster;  // empty: the game's own
  int start = 0;
  std::string prefs;  // empty: the default settings file; "-" keeps settings in memory only
  std::optional<double> seconds;
  std::optional<long> frames;
  std::string input;
  int width = 1080, height = 1920;
  std::string trace;
  bool quiet = false;
};

/// Parses the command line options shared by the headless runner and the game.
/// Returns an error text, or empty on success. `rest` collects what it does not know.
std::string ParseOptions(int argc, char** argv, int first, Options& out, std::vector<std::string>& rest);

class Session {
 public:
  explicit Session(const Options& options);
  /// False (with errors written) when the roster, the settings or the pointer script are unusable.
  bool Ready() const { return ready_; }

  engine::Trace trace;
  std::unique_ptr<engine::Settings> settings;
  std::unique_ptr<engine::Runtime> runtime;
  std::vector<InputEvent> input;

  /// Applies the script's events that fall due at the current game time.
  void ApplyInput();
  /// Writes the end-of-run state event.
  void End();

 private:
  size_t nextInput_ = 0;
  bool ready_ = false;
};

/// Registers every component type: the engine's, the game's and the front end's.
void RegisterAllTypes(Registry& registry);

/// The headless runner: runs the session on a fixed clock and writes the trace. Returns the exit code.
int RunHeadless(const Options& options);

}  // namespace vx::app
