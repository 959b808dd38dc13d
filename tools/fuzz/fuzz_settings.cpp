// libFuzzer target: any bytes as a settings file, through the parser and through the store itself
// (a damaged file kept aside, the last-good copy, the next write).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/SceneFile.h"
#include "engine/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    // In memory where there is a tmpfs: the store syncs every write, and a disk makes that the cost.
    std::string tmpl = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vx-fuzz-settings-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  std::string text(reinterpret_cast<const char*>(data), size);
  bool parses = true;
  try {
    vx::engine::Settings::Parse(text, "settings.json");
  } catch (const vx::engine::FileError&) {
    parses = false;
  }
  std::string path = dir + "/settings.json";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  std::ofstream(path + ".bak", std::ios::binary | std::ios::trunc) << "{\"Level\": 7}";
  vx::engine::Trace trace;
  trace.SetQuiet(true);
  vx::engine::Settings store(path, trace);
  int32_t level = store.ReadInt("Level", 1);
  // A file that does not parse falls back to the last-good copy, never to a reset.
  if (!parses && level != 7) std::abort();
  store.WriteInt("Level", level == INT32_MAX ? level : level + 1);
  for (int n = 0; n < 4; ++n) ::unlink((path + ".corrupt" + (n ? "." + std::to_string(n) : "")).c_str());
  return 0;
}
