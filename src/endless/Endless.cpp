#include "endless/Endless.h"

#include <cstdio>

#include "platform/Play.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx::endless {

namespace {

constexpr int kMenuIndex = 0;

/// After the win's 2 s: the next generated level, or the menu after the daily one. A level not yet
/// proved by then is waited for on the waiting screen.
class AfterWin : public Task {
 public:
  explicit AfterWin(bool toMenu) : toMenu_(toMenu) {}
  bool Resume() override {
    if (Cancelled() || done_) return false;
    if (!started_) {
      started_ = true;
      SetWait(Wait::For(2.0));
      return true;
    }
    done_ = true;
    if (toMenu_) scenes::Load(kMenuIndex);
    else if (!Play()) OpenLobby();
    return false;
  }

 private:
  bool toMenu_, started_ = false, done_ = false;
};

void SetText(std::string_view object, const std::string& words) {
  ObjectRef o = FindByName(object);
  if (!o) return;
  if (Ref<Text> t = o.Get<Text>()) t->SetText(words);
}

}  // namespace

int32_t SavedLevel() {
  int32_t n = settings::ReadInt(kLevelKey, 1);
  return n < 1 ? 1 : n;
}

int32_t DateNumber(const std::string& date) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return 0;
  if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
  return y * 10000 + m * 100 + d;
}

void EndlessEntry::OnStart() {
  // The buttons say where the run stands and whether today's level is done.
  if (ObjectRef b = FindByName("Endless")) ui::SetButton(b, "Endless " + std::to_string(SavedLevel()), true);
  if (ObjectRef b = FindByName("Daily"))
    ui::SetButton(b, settings::ReadInt(kDailyWonKey, 0) == DateNumber(Today()) ? "Daily: won" : "Daily", true);
}

void EndlessEntry::Endless() {
  int32_t level = SavedLevel();
  Prepare(Mode::Endless, level, settings::ReadInt(kSeedKey, 0), settings::ReadInt(kMarkKey, 0));
  OpenLobby();
}

void EndlessEntry::Daily() {
  Prepare(Mode::Daily, 0, 0, 0);
  OpenLobby();
}

void EndlessLobby::OnStart() {
  bool daily = RequestedMode() == Mode::Daily;
  SetText("Title", daily ? "Daily " + Today() : "Endless " + std::to_string(RequestedLevel()));
}

void EndlessLobby::OnFrameTick() {
  endless::Status s = Current();
  if (s.ready) {
    // The proved seed is kept, so coming back to this level needs no new proof.
    if (RequestedMode() == Mode::Endless) {
      settings::WriteInt(kSeedKey, s.seed);
      settings::WriteInt(kMarkKey, s.mark);
    }
    Play();
    return;
  }
  if (s.tried == shownTried_) return;
  shownTried_ = s.tried;
  if (Status) Status->SetText(s.failed ? "No level this time" : "Building a level");
  std::string detail;
  if (s.failed) detail = "Every candidate failed its proof:\n" + s.what;
  else if (s.tried > 0) detail = std::to_string(s.tried) + (s.tried == 1 ? " candidate" : " candidates") + " set aside:\n" + s.what;
  else detail = "Checking that it can be won";
  if (Detail) Detail->SetText(detail);
}

void EndlessManager::GameWin() {
  if (Confetti) Confetti->Play(true);
  if (mode == "daily") {
    settings::WriteInt(kDailyWonKey, DateNumber(Today()));
    StartTask(std::make_unique<AfterWin>(true));
    return;
  }
  int32_t n = SavedLevel();
  // Saturate: wrapping past the largest value would lower the saved progress.
  int32_t next = n == INT32_MAX ? n : n + 1;
  settings::WriteInt(kLevelKey, next);
  settings::WriteInt(kSeedKey, 0);
  settings::WriteInt(kMarkKey, 0);
  // Made while the confetti falls, so the next level is most often ready when the 2 s are up.
  Prepare(Mode::Endless, next, 0, 0);
  StartTask(std::make_unique<AfterWin>(false));
}

}  // namespace vx::endless
