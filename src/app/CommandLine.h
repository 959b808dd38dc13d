#pragma once
// The command line options shared by the headless runner and the game.
#include <string>
#include <vector>

#include "engine/Session.h"

namespace vx::app {

/// Parses the options from argv[first] on. Returns an error text, or empty on success. `rest`
/// collects what it does not know.
std::string ParseOptions(int argc, char** argv, int first, engine::Options& out, std::vector<std::string>& rest);

}  // namespace vx::app
