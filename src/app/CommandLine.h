#pragma once
// The game's command line: what to run and with which options.
#include <string>

#include "engine/Session.h"
#include "engine/desktop/Desktop.h"

namespace vx::app {

struct CommandLine {
  enum class Mode { Window, Headless, CheckScenes, Help, Version };
  Mode mode = Mode::Window;
  engine::Options options;
  desktop::WindowOptions window;
  std::string checkRoster;  // --check-scenes [ROSTER]
};

/// The usage text --help prints.
extern const char* const kUsage;

/// Parses argv into `out`. Returns empty on success, else the one-line error to print before the usage.
std::string ParseCommandLine(int argc, const char* const* argv, CommandLine& out);

}  // namespace vx::app
