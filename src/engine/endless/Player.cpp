/*
 * Builds the moves the simulated player chooses from: a winning script becomes a plan, Repairs
 * varies its next move, and MoveSet offers single moves to try from scratch.
 */
#include "engine/endless/Player.h"

#include <algorithm>

namespace vx::engine::endless {

Plan PlanFromScript(const std::vector<InputEvent>& events, const Human& human) {
  Plan plan;
  int8_t held = None;
  double since = 0, lastEnd = 0;
  float wait = 0;
  for (const auto& e : events) {
    int8_t a = None;
    if (e.kind == InputEvent::Kind::Down || e.kind == InputEvent::Kind::Move)
      a = e.x > 540 ? Right : Left;
    else if (e.kind != InputEvent::Kind::Up)
      continue;
    if (a == held) continue;
    // A hold becomes a move only when it ends or switches sides, so one never released is left
    // out.
    if (held != None) {
      plan.push_back({held, wait, float(e.time - since)});
      lastEnd = e.time;
    }
    if (a != None) {
      // With the default mean delay of 0.225 s, a press 1.0 s after the last release gets a wait
      // of 0.775; a gap shorter than the delay gets 0.
      wait = float(std::max(0.0, e.time - lastEnd - human.Delay()));
      since = e.time;
    }
    held = a;
  }
  return plan;
}

std::vector<Plan> Repairs(const Plan& plan) {
  std::vector<Plan> out{plan};
  if (plan.empty()) return out;
  const Move m = plan[0];
  auto with = [&](Move changed) {
    Plan p = plan;
    p[0] = changed;
    out.push_back(p);
  };
  if (m.act != None) {
    // A 0.2 s hold keeps four of these: 0.13, 0.27, 0.35 and 0.5.
    for (float dh : {-0.3f, -0.15f, -0.07f, 0.07f, 0.15f, 0.3f})
      if (m.hold + dh >= 0.08f) with({m.act, m.wait, m.hold + dh});
    with({int8_t(m.act == Right ? Left : Right), m.wait, m.hold});
  }
  for (float dw : {-0.15f, 0.15f, 0.35f, 0.7f})
    if (m.wait + dw >= 0) with({m.act, m.wait + dw, m.hold});
  out.push_back(Rest(plan));
  return out;
}

std::vector<Move> MoveSet() {
  std::vector<Move> out;
  for (int8_t a : {Right, Left}) {
    for (float h : {0.2f, 0.45f, 0.9f, 1.6f}) out.push_back({a, 0, h});
    for (float h : {0.45f, 0.9f}) out.push_back({a, 0.5f, h});
  }
  out.push_back({None, 0.8f, 0});
  return out;
}

}  // namespace vx::engine::endless
