// libFuzzer target: any bytes as a scene file, loaded and run for two frames. A bad file must be one
// error line and the scene refused; nothing may crash, hang or leak (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/Game.h"
#include "engine/Context.h"
#include "engine/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vx::engine::Trace trace;
  static vx::engine::Runtime* runtime = [] {
    trace.SetQuiet(true);
    auto* r = new vx::engine::Runtime(trace);
    vx::app::RegisterAllTypes(r->Types());
    new vx::engine::Context(*r, trace);  // bound for the whole run, as a session binds its own
    return r;
  }();
  static const std::string path = [] {
    char tmpl[] = "/tmp/vx-fuzz-scene-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(tmpl);
  }();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  // A scene that passes the checks must also build and run: that is where a missed check would
  // crash. Loading replaces the last input's scene, so nothing piles up between inputs.
  if (runtime->LoadFile(path, 1)) {
    runtime->Frame(vx::engine::Runtime::kPhysicsStep);
    runtime->Frame(vx::engine::Runtime::kPhysicsStep);
  }
  return 0;
}
