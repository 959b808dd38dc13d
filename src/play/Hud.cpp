#include "play/Hud.h"

#include <cmath>
#include <numbers>
#include <cstdio>

#include "game/Contract.h"
#include "platform/Play.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx::play {

namespace {

constexpr std::string_view kHudName = "Hud";
constexpr double kFlashSeconds = 0.9;
// The ball that touched shakes side to side, quickly and dying away, while it glows red.
constexpr double kShakeSeconds = 0.45;
constexpr double kShakeHertz = 13;
constexpr float kShakeMetres = 0.07f;

std::string BestKey(int buildIndex) { return "Best." + std::to_string(buildIndex); }

Ref<LevelHud> FindHud() {
  ObjectRef o = FindByName(kHudName);
  return o ? o.Get<LevelHud>() : Ref<LevelHud>();
}

}  // namespace

int32_t BestTimeMs(int buildIndex) { return settings::ReadInt(BestKey(buildIndex), 0); }

std::string FormatTime(int32_t ms) {
  char text[32];
  if (ms < 60000) std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000.0);
  else std::snprintf(text, sizeof text, "%d:%04.1f", ms / 60000, double(ms % 60000) / 1000.0);
  return text;
}

void LevelHud::OnStart() {
  total_ = int32_t(FindAllByTag(contract::kBallTag).size());
  inGoal_ = 0;
  startedAt_ = clock::GameTime();
  if (Message) Message->SetText("");
  ShowCount();
}

void LevelHud::ShowCount() {
  if (Counter) Counter->SetText("Balls " + std::to_string(inGoal_) + " / " + std::to_string(total_));
}

void LevelHud::BallIn() {
  ++inGoal_;
  ShowCount();
  sound::Play(sound::Cue::Chime, 0.8f);
}

void LevelHud::BoundaryTouched() {
  if (lostAt_ >= 0) return;
  double now = clock::GameTime();
  lostAt_ = now;
  // After a win the reload decides only when it falls due first (1 s against the win's 2 s).
  if (wonAt_ >= 0 && now >= wonAt_ + 1.0) return;
  if (Message) {
    Message->SetText("Try again");
    ui::SetTextColor(Message->Owner(), 1.0f, 0.55f, 0.58f);
  }
  sound::Play(sound::Cue::Loss, 0.9f);
}

void LevelHud::OnFrameTick() {
  // The same test the collector makes, on the same tick: every ball that started is in.
  if (wonAt_ >= 0 || inGoal_ != total_ || total_ == 0) return;
  double now = clock::GameTime();
  wonAt_ = now;
  int32_t ms = int32_t(std::lround((now - startedAt_) * 1000.0));
  int index = scenes::ActiveIndex();
  // A scene outside the roster keeps a best time only under a key of its own.
  std::string key = !bestKey.empty() ? bestKey : index >= 1 ? BestKey(index) : "";
  int32_t best = key.empty() ? 0 : settings::ReadInt(key, 0);
  std::string text = "Level complete!\n" + FormatTime(ms);
  if (!key.empty() && (best <= 0 || ms < best)) {
    settings::WriteInt(key, ms);
    if (best > 0) text += "  New best!";
  } else if (!key.empty()) {
    text += "  (best " + FormatTime(best) + ")";
  }
  if (Message && lostAt_ < 0) {
    Message->SetText(text);
    ui::SetTextColor(Message->Owner(), 1.0f, 0.86f, 0.35f);
  }
  sound::Play(sound::Cue::Win, 1.0f);
}

void GoalWatch::OnStart() { hud_ = FindHud(); }

void GoalWatch::OnContact(ObjectRef other) {
  if (!other.HasTag(contract::kBallTag)) return;
  if (hud_) hud_->BallIn();
}

void BoundaryFlash::OnStart() { hud_ = FindHud(); }

void BoundaryFlash::OnContact(ObjectRef other) {
  if (!other.HasTag(contract::kBallTag)) return;
  if (ball_ && ball_ != other && until_ > clock::GameTime()) {
    look::Tint(ball_, 1, 0.2f, 0.15f, 0);
    look::Offset(ball_, 0, 0);
  }
  ball_ = other;
  until_ = clock::GameTime() + kFlashSeconds;
  if (hud_) hud_->BoundaryTouched();
}

void BoundaryFlash::OnFrameTick() {
  if (until_ < 0) return;
  double left = until_ - clock::GameTime();
  // Three quick pulses that never drop to its own colour, then back to it.
  float pulse = float(0.5 + 0.5 * std::cos((kFlashSeconds - left) * 6.0 * std::numbers::pi));
  float amount = left > 0 ? 0.45f + 0.45f * pulse : 0.0f;
  look::Tint(Owner(), 1.0f, 0.96f, 0.88f, amount);
  if (ball_) {
    look::Tint(ball_, 1.0f, 0.12f, 0.1f, left > 0 ? 0.8f : 0.0f);
    double since = kFlashSeconds - left;
    float shake = since < kShakeSeconds ? kShakeMetres * float((1.0 - since / kShakeSeconds) *
                                                               std::sin(since * kShakeHertz * 2.0 * 3.14159265))
                                        : 0.0f;
    look::Offset(ball_, shake, 0);
  }
  if (left <= 0) until_ = -1;
}

}  // namespace vx::play
