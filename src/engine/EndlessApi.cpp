// The platform functions of generated levels (platform/Endless.h), forwarded to the bound context's
// level maker.
#include <cinttypes>
#include <cstdio>

#include "engine/Context.h"
#include "engine/Runtime.h"
#include "engine/endless/Maker.h"
#include "engine/endless/Random.h"
#include "platform/Endless.h"

namespace vx::endless {

namespace {

// Throws in two cases: no context is bound on this thread, or the session has no maker. OpenLobby
// and Today go to the context directly and need no maker.
engine::endless::LevelMaker& Maker() {
  engine::Context& c = engine::Context::Bound();
  if (!c.maker) throw std::logic_error("this session makes no generated levels");
  return *c.maker;
}

}  // namespace

// Negative numbers must not reach the unsigned casts, where -5 would become 4294967291; they turn
// into 0, and a level below 1 into 1. The date is fixed at the request, and Play names a daily
// level by it.
void Prepare(Mode mode, int32_t level, int32_t provedSeed, int32_t provedMark) {
  engine::endless::LevelMaker::Request r;
  r.daily = mode == Mode::Daily;
  r.level = level < 1 ? 1 : level;
  r.provedSeed = provedSeed > 0 ? uint32_t(provedSeed) : 0;
  r.provedMark = provedMark > 0 ? uint32_t(provedMark) : 0;
  r.date = Today();
  Maker().Ask(r);
}

Status Current() {
  engine::endless::MakerStatus m = Maker().Status();
  Status s;
  s.ready = m.ready;
  s.failed = m.failed;
  s.tried = m.tried;
  s.seed = int32_t(m.seed);
  s.mark = int32_t(m.mark);
  s.what = m.what;
  return s;
}

// Returns false, with nothing logged or loaded, as long as the maker has no scene text.
bool Play() {
  engine::endless::LevelMaker& maker = Maker();
  std::string scene = maker.Scene();
  if (scene.empty()) return false;
  engine::Context& c = engine::Context::Bound();
  const auto& r = maker.Asked();
  engine::endless::MakerStatus st = maker.Status();
  // Which level a player got, and its fingerprint: the same on every build for the same seed.
  char hash[20];
  // Hashed before the text is moved into the load request below. Sixteen digits and the terminator
  // take 17 of the 20 bytes.
  std::snprintf(hash, sizeof hash, "%016" PRIx64, engine::endless::Fnv1a(scene));
  c.trace.Event("generated", {{"mode", r.daily ? "daily" : "endless"}, {"level", r.daily ? 0 : r.level}, {"date", r.date},
                              {"seed", st.seed}, {"tried", st.tried}, {"hash", hash},
                              {"frames", st.frames}});
  c.runtime.RequestLoadText(std::move(scene), r.daily ? "the daily level of " + r.date : "endless level " + std::to_string(r.level));
  return true;
}

// The file name is appended as it is, so RosterDir() has to end in a separator.
void OpenLobby() {
  engine::Runtime& rt = engine::Context::Bound().runtime;
  rt.RequestLoadFile(rt.RosterDir() + "endless.json");
}

Mode RequestedMode() { return Maker().Asked().daily ? Mode::Daily : Mode::Endless; }
int32_t RequestedLevel() { return Maker().Asked().level; }

std::string Today() { return engine::Context::Bound().runtime.today; }

}  // namespace vx::endless
