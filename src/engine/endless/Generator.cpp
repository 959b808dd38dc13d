#include "engine/endless/Generator.h"

#include <algorithm>
#include <sstream>
#include <tuple>
#include <vector>

#include "engine/SceneFile.h"
#include "engine/endless/Random.h"

namespace vx::engine::endless {

namespace {

// Whole centimetres throughout; a value reaches the scene as cm / 100, which every build rounds alike.
constexpr int kWall = 20, kBall = 25, kPad = 24;
// The narrowest gap a ball must still pass through, with room to spare.
constexpr int kPassage = 2 * kBall + 14;

Json M(int cm) { return double(cm) / 100.0; }
Json Pair(int x, int y) { return Json::array({M(x), M(y)}); }

struct Rect {
  int x0, y0, x1, y1;
  Rect Grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
  bool Meets(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

Rect Around(int cx, int cy, int w, int h) { return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}; }

int ISqrt(int64_t v) {
  int64_t r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return int(r);
}

class Builder {
 public:
  Builder(const LevelPlan& plan, const Parts& parts) : rng_(plan.seed), parts_(parts), plan_(plan) {}

  std::string Scene();

 private:
  Json Box(int cx, int cy, int w, int h, int angle = 0) const {
    Json b = {{"type", "BoxShape"}, {"size", Pair(w, h)}, {"offset", Pair(cx, cy)}};
    if (angle) b["angle"] = angle;
    return b;
  }
  // A missing material is noted and the level refused once it is built: thrown from inside the
  // nested JSON being put together, it would leave half-built temporaries to unwind.
  Json Look(const char* kind) {
    if (!parts_.look.is_object() || !parts_.look.contains(kind))
      return Missing(std::string("parts: key \"look\": no material for \"") + kind + "\"");
    return parts_.look[kind];
  }
  /// Names a ball colour's material ("ball" or "goal").
  Json ColorLook(const std::string& color, const char* what) {
    if (!parts_.colors.is_object() || !parts_.colors.contains(color) || !parts_.colors[color].is_object() ||
        !parts_.colors[color].contains(what))
      return Missing("parts: key \"colors\": no \"" + std::string(what) + "\" material for the colour \"" + color + "\"");
    return parts_.colors[color][what];
  }
  Json Missing(std::string what) {
    if (missing_.empty()) missing_ = std::move(what);
    return Json::object();
  }
  void Part(const std::string& name, const char* look, Json shapes, Json extra = Json::array(), int px = 0, int py = 0,
            Json body = nullptr, Json model = nullptr) {
    Json comps = Json::array();
    if (!body.is_null()) {
      comps.push_back({{"type", "Body"}, {"body", "kinematic"}});
      comps.push_back(std::move(body));
    }
    for (auto& s : shapes) comps.push_back(std::move(s));
    for (auto& e : extra) comps.push_back(std::move(e));
    // The type first, as every scene writes it: the text is the level's fingerprint.
    Json m = {{"type", "Model"}};
    if (model.is_null()) m["material"] = Look(look);
    else
      for (auto& [k, v] : model.items()) m[k] = v;
    comps.push_back(std::move(m));
    children_.push_back({{"name", name}, {"position", Json::array({M(px), M(py), 0})}, {"components", std::move(comps)}});
  }
  /// One bar of an arrow head: a model only, no physics.
  Json Arm(const std::string& name, int x, int y, int z, int degrees, int length, const char* look) {
    return {{"name", name},
            {"position", Json::array({M(x), M(y), M(z)})},
            {"rotation", Json::array({0, 0, degrees})},
            {"components", Json::array({{{"type", "Model"}, {"mesh", "box"}, {"size", Json::array({M(length), 0.055, 0.05})},
                                         {"material", Look(look)}}})}};
  }
  /// The level has a part of this kind: its card (the roster's, by the same id) comes with it.
  void Meet(const std::string& card) {
    if (std::find(met_.begin(), met_.end(), card) == met_.end()) met_.push_back(card);
  }
  /// The play screens with only the cards of the kinds the level has.
  Json Screens() const;
  /// Whether the rectangle keeps clear of everything placed so far.
  bool Fits(const Rect& r, int clearance) const {
    if (r.x0 < -hw_ || r.x1 > hw_ || r.y0 < -hh_ || r.y1 > hh_) return false;
    return std::none_of(taken_.begin(), taken_.end(), [&](const Rect& o) { return r.Grown(clearance).Meets(o); });
  }
  /// The centres on a 10 cm grid, at least `margin` inside the frame, where a w x h rectangle fits
  /// with that clearance: a draw from them finds the room a full box still has, where draws at
  /// random would miss it.
  std::vector<std::pair<int, int>> Places(int w, int h, int margin, int clearance) const {
    std::vector<std::pair<int, int>> out;
    for (int cx = -(hw_ - margin) / 10 * 10; cx <= hw_ - margin; cx += 10)
      for (int cy = -(hh_ - margin) / 10 * 10; cy <= hh_ - margin; cy += 10)
        if (Fits(Around(cx, cy, w, h), clearance)) out.push_back({cx, cy});
    return out;
  }
  /// Takes the rectangle when it fits.
  bool Claim(const Rect& r, int clearance) {
    if (!Fits(r, clearance)) return false;
    taken_.push_back(r);
    return true;
  }
  /// A pad along the inside of the frame: side 0 bottom, 1 top, 2 left, 3 right.
  bool FacePad(int side, int from, int length, int& cx, int& cy, int& w, int& h) {
    bool flat = side < 2;
    w = flat ? length : kPad;
    h = flat ? kPad : length;
    cx = flat ? from + length / 2 : (side == 2 ? -hw_ + kPad / 2 : hw_ - kPad / 2);
    cy = flat ? (side == 0 ? -hh_ + kPad / 2 : hh_ - kPad / 2) : from + length / 2;
    return Claim(Around(cx, cy, w, h), kPassage);
  }
  bool RandomFacePad(int length, int& cx, int& cy, int& w, int& h, int tries = 12) {
    for (int k = 0; k < tries; ++k) {
      int side = rng_.Between(0, 3);
      int span = side < 2 ? hw_ : hh_;
      if (FacePad(side, rng_.Between(-span, span - length), length, cx, cy, w, h)) return true;
    }
    return false;
  }

  /// Room for a part that sweeps a circle of radius `arm` (drawn from tens of cm in [lo, hi]), or of
  /// 40 cm if that is all there is: the square it sweeps is claimed, with a ball's width past it.
  bool SweepRoom(int lo, int hi, int& arm, int& cx, int& cy) {
    arm = 10 * rng_.Between(lo, hi);
    std::vector<std::pair<int, int>> places = Places(2 * arm, 2 * arm, arm + 40, kPassage);
    if (places.empty() && arm > 40) places = Places(80, 80, 80, kPassage), arm = 40;
    if (places.empty()) return false;
    std::tie(cx, cy) = places[size_t(rng_.Between(0, int(places.size()) - 1))];
    Claim(Around(cx, cy, 2 * arm, 2 * arm), kPassage);
    return true;
  }

  void Frame();
  void Balls();
  void Goal(const std::string& color = "");
  bool Pocket(const std::string& color);
  void Magnet();
  void Gate();
  void Portals();
  void Gear();
  Json GoalParts(const std::string& color) const;
  void Walls(int count);
  void Spikes(int count);
  void Bouncy();
  void Mill();

  Random rng_;
  const Parts& parts_;
  const LevelPlan& plan_;
  std::string missing_;  // the first material the parts lack
  std::vector<std::string> met_;  // the kinds of part placed, by card id
  int hw_ = 200, hh_ = 200;
  Json walls_ = Json::array(), children_ = Json::array();
  std::vector<Rect> taken_;
  std::vector<std::pair<int, int>> balls_;
  std::vector<std::string> ballColors_;
  int ballShelfY_ = 0, ballSide_ = -1;
  bool iceShelf_ = false;
  int named_ = 0;
};

void Builder::Frame() {
  hw_ = 10 * rng_.Between(17, 21);
  hh_ = 10 * rng_.Between(17, 23);
  constexpr int o = kWall / 2;
  walls_.push_back(Box(0, -hh_ - o, 2 * hw_ + kWall, kWall));
  walls_.push_back(Box(0, hh_ + o, 2 * hw_ + kWall, kWall));
  walls_.push_back(Box(-hw_ - o, 0, kWall, 2 * hh_ + kWall));
  walls_.push_back(Box(hw_ + o, 0, kWall, 2 * hh_ + kWall));
}

void Builder::Balls() {
  // Every ball rests on a shelf out of a side wall, so an untouched level stays as it is.
  int count = 1;
  if (plan_.difficulty >= 4 && rng_.Chance(35)) count = 2;
  if (plan_.difficulty >= 8 && rng_.Chance(20)) count = 3;
  bool colors = plan_.elements & kColors;
  if (colors) count = std::max(count, 2);
  int side = ballSide_ = rng_.Chance(50) ? -1 : 1;
  int length = std::min(2 * hw_ - kPassage - 10, 60 * count + 10 * rng_.Between(4, 10));
  int y = 10 * rng_.Between(0, (hh_ - 90) / 10);
  int x0 = side < 0 ? -hw_ : hw_ - length;
  int cx = x0 + length / 2, cy = y;
  ballShelfY_ = y;
  // Shelf and the room over it for the balls.
  taken_.push_back({x0, y - kWall / 2, x0 + length, y + kWall / 2 + 2 * kBall + 30});
  iceShelf_ = plan_.difficulty >= 3 && rng_.Chance(30);
  if (iceShelf_) Part("Ice", "ice", Json::array({[&] { Json b = Box(cx, cy, length, kWall); b["friction"] = 0.0; return b; }()}));
  else walls_.push_back(Box(cx, cy, length, kWall));
  int wallFace = side < 0 ? -hw_ : hw_;
  int from = kBall + 8 + rng_.Between(0, 20);
  for (int i = 0; i < count; ++i) {
    int bx = wallFace - side * (from + 60 * i);
    balls_.push_back({bx, y + kWall / 2 + kBall + 2});
  }
  if (iceShelf_) Meet("ice");
  if (!colors) return;
  Meet("colors");
  // One of each colour at least, in an order of the seed's.
  bool pinkFirst = rng_.Chance(50);
  for (int i = 0; i < count; ++i) ballColors_.push_back(i < 2 ? ((i == 0) == pinkFirst ? "pink" : "yellow") : rng_.Chance(50) ? "pink" : "yellow");
}

Json Builder::GoalParts(const std::string& color) const {
  // The hud's watch first: the collector destroys the ball it counts.
  Json extra = Json::array({{{"type", "GoalWatch"}}, {{"type", "ballCollector"}}});
  if (!color.empty()) extra.push_back({{"type", "GoalColor"}, {"color", color}});
  return extra;
}

void Builder::Gate() {
  // A one-way shelf out of a side wall: balls drop through it (or, with the box turned over, rise
  // through it) and are stopped coming back, so which way the box turns decides where a ball can go.
  constexpr int kThick = 12;
  for (int k = 0; k < 12; ++k) {
    int length = 10 * rng_.Between(8, std::max(8, hw_ / 10));
    int side = rng_.Chance(50) ? -1 : 1;
    int cy = 10 * rng_.Between((-hh_ + 80) / 10, (hh_ - 80) / 10);
    int x0 = side < 0 ? -hw_ : hw_ - length;
    if (!Claim({x0, cy - kThick / 2, x0 + length, cy + kThick / 2}, kPassage)) continue;
    bool down = rng_.Chance(70);
    // Arrows point the way through, as the shipped gates draw them: two arms back from each tip,
    // 40 degrees off the way (cos and sin of 50 degrees as whole centimetres of a 10 cm arm).
    Json arrows = Json::array();
    int n = std::max(1, length / 50);
    for (int i = 0; i < n; ++i) {
      int fx = x0 + length * (2 * i + 1) / (2 * n), dy = down ? 1 : -1;
      std::string name = "Gate Arrow " + std::to_string(i + 1);
      arrows.push_back(Arm(name + " a", fx + 6, cy + dy, 34, down ? 50 : -50, 20, "gate arrow"));
      arrows.push_back(Arm(name + " b", fx - 6, cy + dy, 34, down ? 130 : -130, 20, "gate arrow"));
    }
    Part("Gate", "gate", Json::array({Box(x0 + length / 2, cy, length, kThick)}),
         Json::array({{{"type", "OneWayGate"}, {"angle", down ? -90 : 90}}}));
    children_.back()["children"] = std::move(arrows);
    Meet("gate");
    return;
  }
}

void Builder::Portals() {
  // A pair of discs in the open, well apart: a ball that rolls into one leaves the other. A disc has
  // no body, so only a ball's room is kept round it: it comes out at the centre.
  constexpr int r = 35, room = kBall + 10, kRise = 80;
  std::vector<std::pair<int, int>> firsts = Places(2 * r, 2 * r, 70, room);
  if (firsts.empty()) return;
  // The first where the second can still go well apart from it.
  size_t pick = size_t(rng_.Between(0, int(firsts.size()) - 1));
  for (size_t n = 0; n < firsts.size(); ++n) {
    std::pair<int, int> a = firsts[(pick + n) % firsts.size()];
    Claim(Around(a.first, a.second, 2 * r, 2 * r), room);
    std::vector<std::pair<int, int>> seconds = Places(2 * r, 2 * r, 70, room);
    std::erase_if(seconds, [&](const std::pair<int, int>& b) {
      int64_t dx = b.first - a.first, dy = b.second - a.second;
      return dx * dx + dy * dy < 150 * 150;
    });
    if (seconds.empty()) {
      taken_.pop_back();
      continue;
    }
    std::pair<int, int> b = seconds[size_t(rng_.Between(0, int(seconds.size()) - 1))];
    Claim(Around(b.first, b.second, 2 * r, 2 * r), room);
    // Past the level that teaches them, the second may be turned about: a ball that drops into
    // the first shoots up out of it, so the way up from it is kept clear for the ball's rise.
    bool turned = !plan_.teaches && rng_.Chance(50) &&
                  Claim(Rect{b.first - room, b.second + r, b.first + room, b.second + r + kRise}, 0);
    int at[2][2] = {{a.first, a.second}, {b.first, b.second}};
    for (int i = 0; i < 2; ++i) {
      // A flat disc behind the balls, so a ball is seen going in, and the arrow of its way down
      // (alike, a ball keeps its way through them; turned about, it comes out going up).
      std::string name = i ? "Portal B" : "Portal A";
      Json model = {{"material", Look("portal")}, {"mesh", "cylinder"}, {"radius", M(r)}, {"depth", 0.08},
                    {"offset", Json::array({0, 0, -0.24})}};
      Part(name, "portal", Json::array(), Json::array({{{"type", "Portal"}, {"partner", i ? "Portal A" : "Portal B"}, {"radius", M(r)}}}),
           at[i][0], at[i][1], nullptr, model);
      children_.back()["children"] = Json::array({Arm(name + " Arrow a", 8, 0, -17, 50, 26, "portal arrow"),
                                                  Arm(name + " Arrow b", -8, 0, -17, 130, 26, "portal arrow")});
      if (i && turned) children_.back()["rotation"] = Json::array({0, 0, 180});
    }
    Meet("portal");
    return;
  }
}

void Builder::Gear() {
  // A bar on a body of its own, geared to the puzzle: as the box turns, the bar turns its own way
  // (against it, or twice as far). Its whole sweep is kept clear, as a mill's is: it tips balls and
  // bars a way, it must not trap.
  int arm = 0, cx = 0, cy = 0;
  if (!SweepRoom(5, 8, arm, cx, cy)) return;
  static constexpr int kRatios[] = {-1, -1, -2, 2};
  int ratio = kRatios[rng_.Between(0, 3)];
  Part("Gear", "gear", Json::array({{{"type", "BoxShape"}, {"size", Pair(2 * arm, 14)}}}), Json::array(), cx, cy,
       {{"type", "Gear"}, {"ratio", ratio}});
  Meet("gear");
}

std::string GoalName(const std::string& color) {
  if (color.empty()) return "Goal";
  std::string c = color;
  c[0] = char(c[0] - 'a' + 'A');
  return "Goal " + c;
}

void Builder::Goal(const std::string& color) {
  int length = 10 * rng_.Between(7, 13);
  int cx = 0, cy = 0, w = 0, h = 0;
  // A goal under the balls' shelf level is met by turning; one above it needs the box turned over.
  // Past the first levels the goal is mostly where the balls cannot simply roll: on the ceiling,
  // or on the far wall, so the box has to be turned over or the balls led round.
  int far = ballSide_ < 0 ? 3 : 2;
  for (int k = 0; k < 40; ++k) {
    int side = rng_.Between(0, 3);
    if (plan_.difficulty >= 3 && k < 20) side = rng_.Chance(55) ? 1 : rng_.Chance(60) ? far : 0;
    int span = side < 2 ? hw_ : hh_;
    int from = rng_.Between(-span, span - length);
    // On the floor, the far half of it.
    if (plan_.difficulty >= 3 && side == 0 && k < 20) from = ballSide_ < 0 ? rng_.Between(0, hw_ - length) : rng_.Between(-hw_, -length);
    if (FacePad(side, from, length, cx, cy, w, h)) break;
    w = 0;
  }
  if (!w) {
    // Always somewhere: the middle of the floor, which the balls' shelf never reaches.
    cx = 0, cy = -hh_ + kPad / 2, w = length, h = kPad;
    taken_.push_back(Around(cx, cy, w, h));
  }
  Part(GoalName(color), "goal", Json::array({Box(cx, cy, w, h)}), GoalParts(color), 0, 0, nullptr,
       color.empty() ? Json(nullptr) : Json{{"material", ColorLook(color, "goal")}});
}

bool Builder::Pocket(const std::string& color) {
  // The goal in a corner, roofed over, behind a door that a ball on the switch opens.
  constexpr int kDoor = 16;
  int L = 10 * rng_.Between(9, 12), D = 10 * rng_.Between(10, 12);
  int first = rng_.Between(0, 3);
  for (int k = 0; k < 4; ++k) {
    int corner = (first + k) % 4;
    int sx = corner & 1 ? 1 : -1, sy = corner & 2 ? 1 : -1;
    int outer = hw_ - L - kDoor;
    Rect pocket{std::min(sx * hw_, sx * outer), std::min(sy * hh_, sy * (hh_ - D - kWall)),
                std::max(sx * hw_, sx * outer), std::max(sy * hh_, sy * (hh_ - D - kWall))};
    if (!Claim(pocket, kPassage)) continue;
    int sw = 10 * rng_.Between(8, 11), scx = 0, scy = 0, sww = 0, swh = 0;
    bool pad;
    if (plan_.teaches) {
      // Right by the door, on the same face: a ball rolling in presses it on the way.
      scx = sx * (outer - 10 - sw / 2), scy = sy * (hh_ - kPad / 2), sww = sw, swh = kPad;
      pad = Claim(Around(scx, scy, sww, swh), 0);
    } else {
      pad = RandomFacePad(sw, scx, scy, sww, swh);
    }
    if (!pad) {
      taken_.pop_back();
      return false;
    }
    walls_.push_back(Box(sx * (hw_ - (L + kDoor) / 2), sy * (hh_ - D - kWall / 2), L + kDoor, kWall));
    Part(GoalName(color), "goal", Json::array({Box(sx * (hw_ - L / 2), sy * (hh_ - kPad / 2), L, kPad)}), GoalParts(color), 0, 0,
         nullptr, color.empty() ? Json(nullptr) : Json{{"material", ColorLook(color, "goal")}});
    Part("Door", "door", Json::array({Box(sx * (hw_ - L - kDoor / 2), sy * (hh_ - D / 2), kDoor, D)}));
    // Open long enough for a ball to go from the pad to the door.
    int hold = plan_.teaches ? rng_.Between(15, 25) : rng_.Between(20, 35);
    Part("Switch", "switch", Json::array({Box(scx, scy, sww, swh)}), Json::array({{{"type", "Switch"}, {"door", "Door"}, {"hold", M(10 * hold)}}}));
    Meet("switch");
    return true;
  }
  return false;
}

void Builder::Magnet() {
  // Pulls less than gravity at its own face, so turning the box frees a ball it holds.
  constexpr int r = 30;
  int range = 10 * rng_.Between(10, 15);
  for (int k = 0; k < 12; ++k) {
    int cx = 10 * rng_.Between((-hw_ + 80) / 10, (hw_ - 80) / 10);
    int cy = 10 * rng_.Between((-hh_ + 80) / 10, (hh_ - 80) / 10);
    // A level rests at its start: no ball begins within its reach.
    bool clear = std::all_of(balls_.begin(), balls_.end(), [&](const std::pair<int, int>& b) {
      int64_t dx = b.first - cx, dy = b.second - cy, reach = range + kBall + 10;
      return dx * dx + dy * dy > reach * reach;
    });
    if (!clear || !Claim(Around(cx, cy, 2 * r, 2 * r), kPassage)) continue;
    Json model = {{"material", Look("magnet")}, {"mesh", "cylinder"}, {"radius", M(r)}};
    Part("Magnet", "magnet", Json::array({{{"type", "CircleShape"}, {"radius", M(r)}, {"friction", 0.6}}}),
         Json::array({{{"type", "Magnet"}, {"strength", rng_.Between(8, 14)}, {"range", M(range)}}}), cx, cy, nullptr, model);
    Meet("magnet");
    return;
  }
}

void Builder::Walls(int count) {
  for (int placed = 0, tries = 0; placed < count && tries < 30; ++tries) {
    int kind = rng_.Between(0, 2);
    int cx = 0, cy = 0, w = 0, h = 0, angle = 0;
    if (kind == 0) {  // a baffle up from the floor or down from the ceiling
      int length = 10 * rng_.Between(hh_ / 20, (hh_ * 13) / 100);
      int x = 10 * rng_.Between((-hw_ + 70) / 10, (hw_ - 70) / 10);
      bool up = rng_.Chance(50);
      cx = x, cy = up ? -hh_ + length / 2 : hh_ - length / 2, w = kWall, h = length;
    } else if (kind == 1) {  // a shelf out of a side wall
      int length = 10 * rng_.Between(6, hw_ / 10);
      int side = rng_.Chance(50) ? -1 : 1;
      cy = 10 * rng_.Between((-hh_ + 70) / 10, (hh_ - 70) / 10);
      cx = side < 0 ? -hw_ + length / 2 : hw_ - length / 2, w = length, h = kWall;
    } else {  // a slanted board in the open
      int length = 10 * rng_.Between(8, 15);
      static constexpr int kAngles[] = {-35, -25, -15, 15, 25, 35};
      angle = kAngles[rng_.Between(0, 5)];
      cx = 10 * rng_.Between((-hw_ + 80) / 10, (hw_ - 80) / 10);
      cy = 10 * rng_.Between((-hh_ + 80) / 10, (hh_ - 80) / 10);
      w = length, h = kWall;
    }
    // A slanted board's bounds, generously: its length either way, a third of it up and down.
    Rect r = angle ? Around(cx, cy, w, w * 2 / 3) : Around(cx, cy, w, h);
    // A piece out of a wall meets the frame by design; a board in the open keeps a passage round it.
    Rect frame{-hw_ + kPassage, -hh_ + kPassage, hw_ - kPassage, hh_ - kPassage};
    if (angle && (r.x0 < frame.x0 || r.x1 > frame.x1 || r.y0 < frame.y0 || r.y1 > frame.y1)) continue;
    if (!Claim(r, kPassage)) continue;
    walls_.push_back(Box(cx, cy, w, h, angle));
    ++placed;
  }
}

void Builder::Spikes(int count) {
  for (int i = 0; i < count; ++i) {
    int cx, cy, w, h;
    if (!RandomFacePad(10 * rng_.Between(6, 15), cx, cy, w, h)) continue;
    Part("Spikes " + std::to_string(++named_), "danger", Json::array({Box(cx, cy, w, h)}),
         Json::array({{{"type", "GameBoundry"}}, {{"type", "BoundaryFlash"}}}));
    Meet("boundary");
  }
}

void Builder::Bouncy() {
  int cx, cy, w, h;
  if (rng_.Chance(50)) {
    if (!RandomFacePad(10 * rng_.Between(8, 14), cx, cy, w, h)) return;
    Json b = Box(cx, cy, w, h);
    b["restitution"] = 0.9;
    b["friction"] = 0.2;
    Part("Bouncy", "bouncy", Json::array({b}));
    Meet("bouncy");
    return;
  }
  int r = 10 * rng_.Between(2, 3);
  cx = 10 * rng_.Between((-hw_ + 60) / 10, (hw_ - 60) / 10);
  cy = 10 * rng_.Between((-hh_ + 60) / 10, (hh_ - 60) / 10);
  if (!Claim(Around(cx, cy, 2 * r, 2 * r), kPassage)) return;
  Part("Bumper", "bouncy",
       Json::array({{{"type", "CircleShape"}, {"radius", M(r)}, {"offset", Pair(cx, cy)}, {"restitution", 1.1}, {"friction", 0.2}}}));
  Meet("bouncy");
}

void Builder::Mill() {
  // Its whole sweep, and a ball's width past it, is kept clear: a mill flings, it must not trap.
  // It takes the room there is, with a shorter arm if it must.
  int arm = 0, cx = 0, cy = 0;
  if (!SweepRoom(4, 7, arm, cx, cy)) return;
  int speed = 10 * rng_.Between(4, 8) * (rng_.Chance(50) ? 1 : -1);
  Json shapes = Json::array();
  int arms = rng_.Chance(50) ? 1 : 2;
  for (int i = 0; i < arms; ++i) {
    Json b = {{"type", "BoxShape"}, {"size", Pair(2 * arm, 16)}};
    if (i) b["angle"] = 90;
    shapes.push_back(b);
  }
  shapes.push_back({{"type", "CircleShape"}, {"radius", 0.14}});
  Part("Mill", "spinner", shapes, Json::array(), cx, cy, {{"type", "MenuSpin"}, {"speed", speed}});
  Meet("mill");
}

Json Builder::Screens() const {
  // The parts carry every card; a level keeps those of the kinds it has, in the parts' order, so a
  // player who starts with generated levels meets each element with the same card as in the roster,
  // and one already read there (its "Card.<id>" setting) is not shown again.
  auto has = [&](const std::string& id) { return std::find(met_.begin(), met_.end(), id) != met_.end(); };
  Json out = Json::array();
  if (!parts_.screens.is_array()) return out;
  for (Json s : parts_.screens) {
    if (!s.is_object()) {
      out.push_back(std::move(s));  // the scene's reader names it
      continue;
    }
    std::string name = s.value("name", "");
    if (name.rfind("Card ", 0) == 0 && !has(name.substr(5))) continue;
    // The hint's one line names the green goal: balls of two colours have goals of their own.
    if (name == "Hint" && has("colors") && s.contains("children") && s["children"].is_array()) {
      Json kept = Json::array();
      for (Json& c : s["children"])
        if (!c.is_object() || c.value("name", "") != "Hint Goal") kept.push_back(std::move(c));
      s["children"] = std::move(kept);
    }
    if (s.contains("components") && s["components"].is_array())
      for (auto& c : s["components"]) {
        if (!c.is_object()) continue;
        std::string type = c.value("type", "");
        if (type == "LevelHud") c["bestKey"] = plan_.bestKey;
        if (type == "Teaching" && c.contains("cards") && c["cards"].is_string()) {
          std::istringstream all(c["cards"].get<std::string>());
          std::string id, kept;
          while (all >> id)
            if (has(id)) kept += (kept.empty() ? "" : " ") + id;
          c["cards"] = kept;
        }
      }
    out.push_back(std::move(s));
  }
  return out;
}

std::string Builder::Scene() {
  int d = std::clamp(plan_.difficulty, 1, 12);
  Frame();
  Balls();
  // With a switch, one goal (of one colour, with colours) is behind its door.
  std::vector<std::string> colors = plan_.elements & kColors ? std::vector<std::string>{"yellow", "pink"} : std::vector<std::string>{""};
  if (colors.size() > 1 && rng_.Chance(50)) std::swap(colors[0], colors[1]);
  for (size_t i = 0; i < colors.size(); ++i)
    if (i > 0 || !(plan_.elements & kSwitch) || !Pocket(colors[i])) Goal(colors[i]);
  if (plan_.elements & kMagnet) Magnet();
  if (plan_.elements & kGate) Gate();
  if (plan_.elements & kPortal) Portals();
  if (plan_.elements & kGear) Gear();
  bool calm = plan_.calm;
  // Before the walls and the red, so its sweep finds room: placed last it nearly never did.
  if (d >= 5 && !calm && rng_.Chance(30)) Mill();
  Walls(d <= 2 || calm ? rng_.Between(0, 1) : d <= 5 ? rng_.Between(1, 2) : rng_.Between(2, 3));
  Spikes(d == 1 || calm ? 0 : d <= 3 ? 1 : d <= 6 ? rng_.Between(1, 2) : rng_.Between(2, 3));
  if (d >= 2 && !calm && rng_.Chance(35)) Bouncy();

  static constexpr const char* kSkies[] = {"dawn", "day", "dusk", "night", "aurora"};
  const char* sky = kSkies[rng_.Between(0, 4)];

  Json objs = Json::array();
  objs.push_back({{"name", "GameManager"}, {"components", Json::array({{{"type", "EndlessManager"}, {"mode", plan_.mode}}})}});
  // The label and the camera as the roster's levels have them, so a screen's layout is the same in
  // every level; without them in the parts, a plain label and camera.
  if (parts_.label.is_object()) objs.push_back(parts_.label);
  else
    objs.push_back({{"name", "CurrentLevel"},
                    {"components", Json::array({{{"type", "Text"}, {"text", ""}, {"anchor", "top"}, {"offset", {0, 110}}, {"size", 76}}})}});
  if (parts_.camera.is_object()) objs.push_back(parts_.camera);
  else objs.push_back({{"name", "Camera"}, {"components", Json::array({{{"type", "Camera"}, {"shift", Json::array({0, -0.03})}}})}});
  objs.push_back({{"name", "Light"}, {"components", Json::array({{{"type", "Light"}}})}});
  Json puzzle = {{"name", "Puzzle"}, {"components", Json::array({{{"type", "Body"}, {"body", "kinematic"}}, {{"type", "RotatePuzzle"}}})}};
  for (auto& w : walls_) puzzle["components"].push_back(w);
  puzzle["components"].push_back({{"type", "Model"}, {"material", Look("body")}});
  Json kids = Json::array();
  kids.push_back({{"name", "Backplate"},
                  {"position", Json::array({0, 0, -0.45})},
                  {"components", Json::array({{{"type", "Model"}, {"mesh", "box"},
                                               {"size", Json::array({M(2 * hw_ + 2 * kWall), M(2 * hh_ + 2 * kWall), 0.3})},
                                               {"material", Look("plate")}}})}});
  for (auto& c : children_) kids.push_back(c);
  puzzle["children"] = kids;
  objs.push_back(puzzle);
  int extent = std::max(hw_, hh_) + kWall + 15;
  int top = ISqrt(2 * int64_t(extent) * extent);
  objs.push_back({{"name", "Confetti"}, {"tag", "boom"}, {"position", Json::array({0, M(top), 0})},
                  {"components", Json::array({{{"type", "ParticleEffect"}, {"preset", "confetti"}}})}});
  for (size_t i = 0; i < balls_.size(); ++i)
    objs.push_back({{"name", "Ball " + std::to_string(i + 1)}, {"tag", "ball"},
                    {"position", Json::array({M(balls_[i].first), M(balls_[i].second), 0})},
                    {"components", [&] {
                       Json c = Json::array({{{"type", "Body"}},
                                             {{"type", "CircleShape"}, {"radius", M(kBall)}, {"restitution", 0.2}, {"friction", 0.5}, {"density", 1.0}}});
                       if (i < ballColors_.size()) c.push_back({{"type", "BallColor"}, {"color", ballColors_[i]}});
                       c.push_back({{"type", "Model"}, {"material", i < ballColors_.size() ? ColorLook(ballColors_[i], "ball") : Look("ball")}});
                       return c;
                     }()}});
  // The red trough round the turning circle, wound so its solid side faces the puzzle.
  int R = top + 50, up = R * 6 / 10;
  objs.push_back({{"name", "Abyss"},
                  {"components", Json::array({{{"type", "EdgeShape"}, {"points", Json::array({Pair(R, up), Pair(R, -R), Pair(-R, -R), Pair(-R, up)})}},
                                              {{"type", "GameBoundry"}}, {{"type", "BoundaryFlash"}},
                                              {{"type", "Model"}, {"material", Look("danger")}, {"thickness", 0.16}, {"frame", false}}})}});
  for (Json& s : Screens()) objs.push_back(std::move(s));
  if (!missing_.empty()) throw FileError(missing_);
  Json scene = {{"name", plan_.name}, {"sky", {{"material", sky}, {"properties", {{"_Rotation", 0}}}}}, {"objects", std::move(objs)}};
  return scene.dump();
}

}  // namespace

Parts ReadParts(const std::string& path) {
  Json j = ParseJson(ReadTextFile(path), path);
  if (!j.is_object() || !j.contains("look") || !j["look"].is_object())
    throw FileError(path + ": key \"look\": expected an object of materials by kind of part");
  if (!j.contains("screens") || !j["screens"].is_array())
    throw FileError(path + ": key \"screens\": expected an array of scene objects");
  Json colors = j.value("colors", Json::object());
  if (!colors.is_object()) throw FileError(path + ": key \"colors\": expected an object of materials by ball colour");
  Parts parts{j["look"], j["screens"], colors};
  for (const char* key : {"label", "camera"}) {
    if (!j.contains(key)) continue;
    if (!j[key].is_object() || !j[key].contains("components"))
      throw FileError(path + ": key \"" + key + "\": expected a scene object with its components");
    (key[0] == 'l' ? parts.label : parts.camera) = j[key];
  }
  return parts;
}

std::string Generate(const LevelPlan& plan, const Parts& parts) { return Builder(plan, parts).Scene(); }

namespace {
// 31 bits, so a seed fits the settings store's integers as it is.
uint64_t Seed(uint64_t base, int candidate) { return Mix(base, uint64_t(candidate) + 1) & 0x7fffffffu; }
}  // namespace

namespace {
// A chance of its own, so a plain level's parts are drawn as they always were.
Random ElementChance(uint64_t seed) { return Random(Mix(seed, Fnv1a("elements"))); }

int OneOrTwo(Random& rng, int twoPercent) {
  static constexpr int kOne[] = {kSwitch, kMagnet, kColors, kGate, kPortal, kGear};
  constexpr int n = int(std::size(kOne));
  int a = rng.Between(0, n - 1);
  if (!rng.Chance(twoPercent)) return kOne[a];
  // Another of the others.
  int b = (a + rng.Between(1, n - 1)) % n;
  return kOne[a] | kOne[b];
}
}  // namespace

static void Plainer(LevelPlan& p, int candidate) {
  if (candidate < kPlainerAfter || p.difficulty < 4) return;
  p.calm = true;
  p.elements &= -p.elements;  // the lowest one
  if (candidate < kPlainAfter) return;
  // A breather: the kind of level the run starts with.
  p.elements = 0;
  p.calm = false;
  p.difficulty = 3;
}

static void ChooseElements(LevelPlan& p, int level) {
  // The run's curve: plain at first, each element met alone in a calm level of its own, then now
  // one, now two of them.
  p.elements = 0;
  p.teaches = p.calm = false;
  if (level < 4) return;
  switch (level) {
    case 4: p.elements = kSwitch, p.teaches = p.calm = true; return;
    case 6: p.elements = kMagnet, p.teaches = p.calm = true; return;
    case 8: p.elements = kColors, p.teaches = p.calm = true; return;
    case 10: p.elements = kGate, p.teaches = p.calm = true; return;
    case 11: p.elements = kPortal, p.teaches = p.calm = true; return;
    case 13: p.elements = kGear, p.teaches = p.calm = true; return;
    case 5:
    case 7: return;
  }
  Random rng = ElementChance(p.seed);
  if (level < 12) p.elements = rng.Chance(75) ? OneOrTwo(rng, 0) : 0;
  else p.elements = rng.Chance(85) ? OneOrTwo(rng, 40) : 0;
}

LevelPlan EndlessPlan(int level, int candidate) {
  LevelPlan p;
  p.seed = Seed(Mix(Fnv1a("endless"), uint64_t(level)), candidate);
  p.difficulty = level;
  ChooseElements(p, level);
  Plainer(p, candidate);
  p.name = "Endless " + std::to_string(level);
  p.mode = "endless";
  return p;
}

LevelPlan DailyPlan(const std::string& date, int candidate) {
  LevelPlan p;
  p.seed = Seed(Fnv1a("daily " + date), candidate);
  // A middling level: a few parts and some red, now and then two balls.
  p.difficulty = 6;
  Random rng = ElementChance(p.seed);
  p.elements = OneOrTwo(rng, 50);
  Plainer(p, candidate);
  p.name = "Daily " + date;
  p.mode = "daily";
  p.bestKey = "Daily." + date;
  return p;
}

double ShortestWin(int difficulty) { return std::min(0.5 + 0.15 * double(std::clamp(difficulty, 1, 12)), 2.0); }

std::string WinKey(const std::string& mode) { return mode == "daily" ? "Daily.Won" : "Endless.Level"; }

}  // namespace vx::engine::endless
