/*
 * Builds the path of closing.json beside the roster once, then looks for that file afresh on each
 * call, whatever index is asked.
 */
#include "app/Closing.h"

#include <filesystem>

namespace vx::app {

std::function<std::string(int)> ClosingScene(const std::string& rosterPath) {
  std::filesystem::path file = std::filesystem::path(rosterPath).parent_path() / "closing.json";
  return [file = file.string()](int) -> std::string {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) ? file : std::string();
  };
}

}  // namespace vx::app
