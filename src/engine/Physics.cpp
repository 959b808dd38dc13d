/*
 * Runs the scene's 2D physics on Box2D and keeps it in step with the object tree. Attach turns a
 * Body into a b2Body, and a Shape into a fixture on the nearest Body at or above it or on a static
 * body of its own. Step takes poses from the objects, steps the world, whose contact callbacks
 * fill began_, touching_, passing_ and impacts_, and writes awake dynamic bodies back.
 * PublishPoses copies the resulting poses to the view. The Check methods refuse a scene with
 * shapes that collapse in the world or bodies that start inside each other.
 */
#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>

namespace vx::engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Brings an angle into [-pi, pi): 3pi/2 becomes 5pi/2 after the shift, pi/2 after fmod and -pi/2
// at the end. Step needs this so that a platform turning from 179 to -179 degrees spins 2 degrees
// forward instead of 358 back. fmod keeps the sign of its input, hence the correction for negative
// results.
float WrapAngle(float a) {
  a = std::fmod(a + kPi, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  return a - kPi;
}

/// The object's world transform in the play plane as a 2D affine matrix.
glm::mat3 Plane(const glm::mat4& m) {
  return glm::mat3(glm::vec3(m[0][0], m[0][1], 0), glm::vec3(m[1][0], m[1][1], 0), glm::vec3(m[3][0], m[3][1], 1));
}

glm::mat3 Rigid(const Pose2& p) {
  float c = std::cos(p.angle), s = std::sin(p.angle);
  return glm::mat3(glm::vec3(c, s, 0), glm::vec3(-s, c, 0), glm::vec3(p.position, 1));
}

b2Vec2 Apply(const glm::mat3& m, glm::vec2 p) {
  glm::vec3 r = m * glm::vec3(p, 1);
  return b2Vec2(r.x, r.y);
}

// Shoelace sum, positive when the points run counter-clockwise. The unit square (0,0), (1,0),
// (1,1), (0,1) sums to 2 and gives 1; the same points in reverse give -1.
float SignedArea(const std::vector<glm::vec2>& pts) {
  float a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const glm::vec2& p = pts[i];
    const glm::vec2& q = pts[(i + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a * 0.5f;
}

// Wants the cross product of neighbouring edges to have the same sign at every corner. A value
// near zero means three points in a line or a repeated point, and is refused too.
bool Convex(const std::vector<glm::vec2>& pts) {
  float sign = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    glm::vec2 a = pts[i], b = pts[(i + 1) % pts.size()], c = pts[(i + 2) % pts.size()];
    float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (std::abs(cross) < 1e-7f) return false;
    if (sign == 0) sign = cross;
    else if ((cross > 0) != (sign > 0)) return false;
  }
  return true;
}

// Box2D welds vertices closer than its linear slop and asserts on degenerate chains; refuse those.
constexpr float kMinEdge = 0.01f;

/// Box2D asserts when a polygon welds down to fewer than three corners or has next to no area.
std::string PolygonProblem(const b2Vec2* v, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (b2DistanceSquared(v[i], v[j]) < b2_linearSlop * b2_linearSlop)
        return "two corners lie closer than 0.005 in the world (the objects' scale or tilt squeezes the shape)";
  // Adds up the triangles of a fan from v[0]. The sign is dropped because a mirroring scale
  // reverses the winding. A NaN corner slips through the distance test above, as comparisons with
  // NaN are false, and is caught by isfinite here.
  float area = 0;
  for (int i = 1; i + 1 < n; ++i) area += b2Cross(v[i] - v[0], v[i + 1] - v[0]) * 0.5f;
  if (!std::isfinite(area) || std::abs(area) < b2_linearSlop * b2_linearSlop)
    return "has next to no area in the world (the objects' scale or tilt flattens the shape)";
  return {};
}

}  // namespace

// ---------------------------------------------------------------- Body

void Body::Configure(Keys& keys) {
  kind = Kind(keys.Choice("body", {"dynamic", "kinematic", "static"}, 0));
  linearDamping = keys.Number("linearDamping", 0, 0, 100);
  angularDamping = keys.Number("angularDamping", 0, 0, 100);
  gravityScale = keys.Number("gravityScale", 1, -100, 100);
  fixedRotation = keys.Flag("fixedRotation", false);
}

// Shapes look for this b2Body when they attach, so a Body has to attach before the shapes on its
// object and below it; a shape that attaches earlier does not join it.
void Body::Attach(Runtime& rt) {
  Id self = object = Owner().RawId();
  Pose2 p = rt.WorldPose(self);
  b2BodyDef def;
  def.type = kind == Kind::Dynamic ? b2_dynamicBody : kind == Kind::Kinematic ? b2_kinematicBody : b2_staticBody;
  def.position.Set(p.position.x, p.position.y);
  def.angle = p.angle;
  def.linearDamping = linearDamping;
  def.angularDamping = angularDamping;
  def.gravityScale = gravityScale;
  def.fixedRotation = fixedRotation;
  def.enabled = rt.ActiveInHierarchy(self);
  def.userData.pointer = UserData::Of(object);
  body = rt.World().World().CreateBody(&def);
  target = previous = p;
  seenMoves = rt.Object(self)->moves;
  rt.World().Register(this);
  viewBody = rt.World().Publish(body, object, kind != Kind::Static);
}

// Does nothing when there is no b2Body. The shapes must still exist here: the fixtures point to
// them, both for this loop and for the EndContact calls that DestroyBody makes for touching
// contacts. Their body pointers are cleared so that their own Detach stops before it reaches the
// destroyed b2Body.
void Body::Detach(Runtime& rt) {
  if (!body) return;
  rt.World().Unregister(this);
  // Shapes on descendants die with their object in the same flush; the body takes their fixtures.
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    Shape* c = UserData::ShapeOf(*f);
    if (c) c->fixture = nullptr, c->body = nullptr;
    if (c) rt.View().RemoveShape(c->viewShape);
  }
  rt.World().World().DestroyBody(body);
  rt.View().RemoveBody(viewBody);
  body = nullptr;
}

// ---------------------------------------------------------------- Shapes

void Shape::Configure(Keys& keys) {
  offset = keys.Vec2("offset", {0, 0});
  friction = keys.Number("friction", 0.4f, 0, 100);
  restitution = keys.Number("restitution", 0.1f, 0, 10);
  density = keys.Number("density", 1, 0, 1e5f);
  sensor = keys.Flag("sensor", false);
  ConfigureShape(keys);
}

// Climbs from the shape's object through its parents to the nearest Body that already has a
// b2Body. Without one the shape makes a static body at its own object's pose and sets ownsBody,
// which later decides how Step moves it and how Detach cleans up.
void Shape::Attach(Runtime& rt) {
  Id self = object = Owner().RawId();
  Body* rb = nullptr;
  for (Id o = self; rt.Object(o); o = rt.Object(o)->parent) {
    rb = rt.Find<Body>(o);
    if (rb && rb->body) break;
    rb = nullptr;
  }
  Pose2 bodyPose;
  if (rb) {
    body = rb->body;
    viewBody = rb->viewBody;
    bodyPose = rt.WorldPose(rb->Owner().RawId());
  } else {
    bodyPose = rt.WorldPose(self);
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(bodyPose.position.x, bodyPose.position.y);
    def.angle = bodyPose.angle;
    def.enabled = rt.ActiveInHierarchy(self);
    def.userData.pointer = UserData::Of(object);
    body = rt.World().World().CreateBody(&def);
    ownsBody = true;
    viewBody = rt.World().Publish(body, object, false);
  }
  // Maps the object's local points into the body's frame. A b2Body has no scale, so the scale goes
  // into the vertices: on an object at its body's pose but scaled by 2, a corner at (0.5, 0.5)
  // becomes (1, 1). Circles cannot be stretched unevenly and take the longer axis as their one
  // factor.
  glm::mat3 toBody = glm::inverse(Rigid(bodyPose)) * Plane(rt.WorldMatrix(self));
  float scale = std::max(glm::length(glm::vec2(toBody[0])), glm::length(glm::vec2(toBody[1])));
  b2FixtureDef def;
  def.friction = friction;
  def.restitution = restitution;
  def.density = density;
  def.isSensor = sensor;
  def.userData.pointer = UserData::Of(*this);
  // The fixtures have to be there before Publish, which reads the outlines back from them.
  MakeFixtures(body, toBody, scale, def);
  rt.World().Register(this);
  rt.World().Publish(*this);
}

void Shape::Detach(Runtime& rt) {
  rt.World().Unregister(this);
  rt.View().RemoveShape(viewShape);
  // Null when the shape never attached, or when the Body detached first and destroyed the fixtures
  // along with its b2Body.
  if (!body) return;
  if (ownsBody) {
    rt.World().World().DestroyBody(body);
    rt.View().RemoveBody(viewBody);
  } else {
    // Edge chains and boxes may have made several fixtures; remove every one of ours.
    for (b2Fixture* f = body->GetFixtureList(); f;) {
      b2Fixture* next = f->GetNext();
      if (UserData::ShapeOf(*f) == this) body->DestroyFixture(f);
      f = next;
    }
  }
  body = nullptr;
  fixture = nullptr;
}

void CircleShape::ConfigureShape(Keys& keys) { radius = keys.Number("radius", 0.5f, 0.005f, 1000); }

// `key` names the setting to blame in the error message, and an empty result means no problem. The
// radius is measured after scaling: 0.005 on an object scaled by 0.25 is 0.00125 and is refused.
std::string CircleShape::ShapeProblem(const glm::mat3& toBody, float scale, const char*& key) const {
  key = "radius";
  b2Vec2 c = Apply(toBody, offset);
  float r = radius * scale;
  if (!c.IsValid() || !std::isfinite(r)) return "is not a finite size in the world";
  if (r < 0.5f * b2_linearSlop) return "is smaller than 0.0025 in the world (the objects' scale squeezes it)";
  return {};
}

void CircleShape::MakeFixtures(b2Body* b, const glm::mat3& toBody, float scale, b2FixtureDef& def) {
  b2CircleShape shape;
  shape.m_p = Apply(toBody, offset);
  shape.m_radius = radius * scale;
  // def.shape points at a local; CreateFixture clones the shape, so it need not outlive the call.
  def.shape = &shape;
  fixture = b->CreateFixture(&def);
}

void BoxShape::ConfigureShape(Keys& keys) {
  size = keys.Vec2("size", {1, 1});
  if (size.x < kMinEdge || size.y < kMinEdge || size.x > 1000 || size.y > 1000)
    keys.Fail("size", "each side must lie between 0.01 and 1000");
  angle = keys.Number("angle", 0, -3600, 3600);
}

// Turns the box about its own centre by `angle` degrees, adds `offset`, then maps into the body.
// For size (2, 1) at 90 degrees the corner (1, 1) becomes (1, 0.5) and then (-0.5, 1).
// ShapeProblem and MakeFixtures both call this, so what is checked is what is built.
void BoxShape::Corners(const glm::mat3& toBody, b2Vec2 (&v)[4]) const {
  float c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
  const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    glm::vec2 p = corners[i] * size * 0.5f;
    v[i] = Apply(toBody, offset + glm::vec2(c * p.x - s * p.y, s * p.x + c * p.y));
  }
}

std::string BoxShape::ShapeProblem(const glm::mat3& toBody, float, const char*& key) const {
  b2Vec2 v[4];
  Corners(toBody, v);
  key = "size";
  return PolygonProblem(v, 4);
}

void BoxShape::MakeFixtures(b2Body* b, const glm::mat3& toBody, float, b2FixtureDef& def) {
  b2Vec2 v[4];
  Corners(toBody, v);
  b2PolygonShape shape;
  shape.Set(v, 4);
  def.shape = &shape;
  fixture = b->CreateFixture(&def);
}

void PolygonShape::ConfigureShape(Keys& keys) {
  // The upper limit is what lets ShapeProblem and MakeFixtures copy the points into arrays of
  // b2_maxPolygonVertices.
  points = keys.Points("points", 3, b2_maxPolygonVertices);
  if (SignedArea(points) < 0) std::reverse(points.begin(), points.end());
  if (std::abs(SignedArea(points)) < 1e-4f || !Convex(points))
    keys.Fail("points", "must outline a convex polygon of non-zero area (use several polygons for a concave shape)");
}

std::string PolygonShape::ShapeProblem(const glm::mat3& toBody, float, const char*& key) const {
  b2Vec2 v[b2_maxPolygonVertices];
  for (size_t i = 0; i < points.size(); ++i) v[i] = Apply(toBody, offset + points[i]);
  key = "points";
  return PolygonProblem(v, int(points.size()));
}

void PolygonShape::MakeFixtures(b2Body* b, const glm::mat3& toBody, float, b2FixtureDef& def) {
  b2Vec2 v[b2_maxPolygonVertices];
  for (size_t i = 0; i < points.size(); ++i) v[i] = Apply(toBody, offset + points[i]);
  b2PolygonShape shape;
  shape.Set(v, int32(points.size()));
  def.shape = &shape;
  fixture = b->CreateFixture(&def);
}

void EdgeShape::ConfigureShape(Keys& keys) {
  loop = keys.Flag("loop", false);
  points = keys.Points("points", loop ? 3 : 2, 4096);
  // A loop also has the edge from the last point to the first: with 3 points i runs from 0 to 2,
  // and % makes the last pair 2 and 0. An open chain of 3 stops at i = 1.
  for (size_t i = 0; i + 1 < points.size() + (loop ? 1 : 0); ++i)
    if (glm::distance(points[i], points[(i + 1) % points.size()]) < kMinEdge)
      keys.Fail("points", "consecutive points " + std::to_string(i) + " and " +
                              std::to_string((i + 1) % points.size()) + " are closer than 0.01");
}

std::string EdgeShape::ShapeProblem(const glm::mat3& toBody, float, const char*& key) const {
  key = "points";
  size_t n = points.size();
  for (size_t i = 0; i + 1 < n + (loop ? 1 : 0); ++i) {
    b2Vec2 a = Apply(toBody, offset + points[i]), b = Apply(toBody, offset + points[(i + 1) % n]);
    if (!a.IsValid() || !b.IsValid()) return "is not a finite place in the world";
    // Box2D asserts unless consecutive points stay more than its slop apart.
    if (b2DistanceSquared(a, b) <= 1.1f * b2_linearSlop * 1.1f * b2_linearSlop)
      return "points " + std::to_string(i) + " and " + std::to_string((i + 1) % n) +
             " lie closer than 0.0055 in the world (the objects' scale or tilt squeezes the chain)";
  }
  return {};
}

void EdgeShape::MakeFixtures(b2Body* b, const glm::mat3& toBody, float, b2FixtureDef& def) {
  std::vector<b2Vec2> v;
  v.reserve(points.size());
  for (auto& p : points) v.push_back(Apply(toBody, offset + p));
  b2ChainShape shape;
  if (loop) {
    shape.CreateLoop(v.data(), int32(v.size()));
  } else {
    // Ghost vertices continue the end segments so balls roll smoothly off the ends.
    b2Vec2 prev = v[0] + (v[0] - v[1]), next = v.back() + (v.back() - v[v.size() - 2]);
    shape.CreateChain(v.data(), int32(v.size()), prev, next);
  }
  def.shape = &shape;
  fixture = b->CreateFixture(&def);
}

// ---------------------------------------------------------------- PairCounter

int PairCounter::Add(uint64_t key, int delta) {
  // Open addressing with linear probing: a slot with count 0 is free, and a search ends at the
  // first free one. The mask works as a modulus only while the table's size is a power of two,
  // which doubling in Grow preserves. Growing past half full keeps slots free, without which the
  // search might not end.
  size_t mask = table_.size() - 1;
  size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
  while (table_[i].count != 0 && table_[i].key != key) i = (i + 1) & mask;
  Entry& e = table_[i];
  if (e.count == 0) {
    if (delta <= 0) return 0;  // an end without a begin (a sensor turned solid, say): ignore
    e.key = key;
    ++size_;
  }
  e.count += delta;
  // Copied now because Grow replaces the table that e refers to.
  int result = e.count;
  if (e.count <= 0) {
    // Backward-shift deletion keeps probe chains intact without tombstones.
    e.count = 0;
    --size_;
    size_t hole = i;
    // Walks the rest of the run and moves back each entry whose probe path crosses the hole. With
    // the hole at 3, an entry at 5 whose home is 2 moves, since a search from 2 would stop at 3;
    // one whose home is 4 stays. The second half of the test covers a run that wraps past the
    // table's end.
    for (size_t j = (i + 1) & mask; table_[j].count != 0; j = (j + 1) & mask) {
      size_t home = (table_[j].key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
      bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        table_[hole] = table_[j];
        table_[j].count = 0;
        hole = j;
      }
    }
    return 0;
  }
  if (size_ * 2 > table_.size()) Grow();
  return result;
}

void PairCounter::Grow() {
  std::vector<Entry> old = std::move(table_);
  table_.assign(old.size() * 2, Entry{});
  size_ = 0;
  for (auto& e : old)
    if (e.count > 0) Add(e.key, e.count);
}

// ---------------------------------------------------------------- Physics

Physics::Physics(Runtime& rt) : rt_(rt), world_(b2Vec2(0.0f, -9.81f)) {
  // The callbacks arrive during world_.Step, and EndContact also when a body or fixture with
  // touching contacts is destroyed.
  world_.SetContactListener(this);
  began_.reserve(256);
}

Physics::~Physics() { world_.SetContactListener(nullptr); }

void Physics::Unregister(Body* rb) { std::erase(bodies_, rb); }
void Physics::Unregister(Shape* c) {
  if (c->ownsBody) std::erase(ownBodies_, c);
}

Id Physics::Publish(b2Body* body, Id object, bool smooth) {
  view::Body v;
  v.object = object;
  v.kind = body->GetType() == b2_dynamicBody     ? view::BodyKind::Dynamic
           : body->GetType() == b2_kinematicBody ? view::BodyKind::Kinematic
                                                 : view::BodyKind::Static;
  v.smooth = smooth;
  v.current = v.previous = {{body->GetPosition().x, body->GetPosition().y}, body->GetAngle()};
  return rt_.View().AddBody(v);
}

void Physics::Publish(Shape& shape) {
  view::Shape v;
  v.object = shape.object;
  v.body = shape.viewBody;
  // Outlines are read back from Box2D rather than from the settings, so the view gets the geometry
  // the solver uses, in the body's frame and with the scale applied.
  for (b2Fixture* f = shape.body->GetFixtureList(); f; f = f->GetNext()) {
    if (UserData::ShapeOf(*f) != &shape) continue;
    const b2Shape* s = f->GetShape();
    view::Outline o;
    switch (s->GetType()) {
      case b2Shape::e_circle: {
        auto* cs = static_cast<const b2CircleShape*>(s);
        o.kind = view::Outline::Kind::Circle;
        o.center = {cs->m_p.x, cs->m_p.y};
        o.radius = cs->m_radius;
        break;
      }
      case b2Shape::e_polygon: {
        auto* ps = static_cast<const b2PolygonShape*>(s);
        o.kind = view::Outline::Kind::Polygon;
        for (int i = 0; i < ps->m_count; ++i) o.points.emplace_back(ps->m_vertices[i].x, ps->m_vertices[i].y);
        break;
      }
      case b2Shape::e_chain: {
        auto* cs = static_cast<const b2ChainShape*>(s);
        o.kind = view::Outline::Kind::Chain;
        // For a loop, m_count is one more than the points given: a triangle has 4, which is why
        // the test below asks for more than 3.
        for (int i = 0; i < cs->m_count; ++i) o.points.emplace_back(cs->m_vertices[i].x, cs->m_vertices[i].y);
        // A loop repeats its first point at the end.
        o.loop = o.points.size() > 3 && glm::distance(o.points.front(), o.points.back()) < 1e-6f;
        if (o.loop) o.points.pop_back();
        break;
      }
      case b2Shape::e_edge: {
        auto* es = static_cast<const b2EdgeShape*>(s);
        o.kind = view::Outline::Kind::Chain;
        o.points = {{es->m_vertex1.x, es->m_vertex1.y}, {es->m_vertex2.x, es->m_vertex2.y}};
        break;
      }
      default:
        continue;
    }
    v.outlines.push_back(std::move(o));
  }
  shape.viewShape = rt_.View().AddShape(std::move(v));
}

// Gives the view two poses for each Body: the one from before the last step and the present one. A
// shape's own static body gets the present pose twice, so the pair shows no motion.
void Physics::PublishPoses() {
  view::Scene& v = rt_.View();
  for (Body* rb : bodies_)
    if (view::Body* b = v.MutableBody(rb->viewBody)) {
      b->previous = rb->previous;
      b->current = {{rb->body->GetPosition().x, rb->body->GetPosition().y}, rb->body->GetAngle()};
    }
  for (Shape* c : ownBodies_)
    if (view::Body* b = v.MutableBody(c->viewBody)) {
      b->current = {{c->body->GetPosition().x, c->body->GetPosition().y}, c->body->GetAngle()};
      b->previous = b->current;
    }
}

// Works in three parts: objects to bodies, the Box2D step, bodies to objects. dt must be above
// zero, since the kinematic velocities are divided by it.
void Physics::Step(float dt) {
  for (Body* rb : bodies_) {
    b2Body* b = rb->body;
    Id self = rb->object;
    rb->previous = {{b->GetPosition().x, b->GetPosition().y}, b->GetAngle()};
    if (rb->kind == Body::Kind::Kinematic) {
      Pose2 p = rt_.WorldPose(self);
      // A kinematic body gets the velocity that carries it to the object's pose in this one step,
      // instead of being put there, so the solver can push and carry what touches it. A move of
      // 0.1 with a dt of 0.02 gives a speed of 5.
      glm::vec2 v = (p.position - rb->previous.position) / dt;
      float w = WrapAngle(p.angle - rb->previous.angle) / dt;
      rb->target = p;
      bool moving = v != glm::vec2(0) || w != 0;
      b->SetLinearVelocity(b2Vec2(v.x, v.y));
      b->SetAngularVelocity(w);
      if (moving) {
        // Bodies resting on a still platform fall asleep; wake them when it starts to move.
        for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
          if (e->contact->IsTouching()) e->other->SetAwake(true);
      }
    } else {
      ObjectData* o = rt_.Object(self);
      // Dynamic and static bodies take the object's pose only when its moves counter has changed.
      // The body then jumps there and is woken, and `previous` is set to the new pose as well, so
      // that the jump does not count as motion.
      if (o->moves != rb->seenMoves) {
        Pose2 p = rt_.WorldPose(self);
        b->SetTransform(b2Vec2(p.position.x, p.position.y), p.angle);
        b->SetAwake(true);
        rb->seenMoves = o->moves;
        rb->previous = p;
      }
    }
  }
  for (Shape* c : ownBodies_) {
    Pose2 p = rt_.WorldPose(c->object);
    b2Vec2 pos = c->body->GetPosition();
    if (pos.x != p.position.x || pos.y != p.position.y || c->body->GetAngle() != p.angle)
      c->body->SetTransform(b2Vec2(p.position.x, p.position.y), p.angle);
  }

  // BeginContact fills the list during the step, so it holds the new touches of the latest step
  // alone.
  began_.clear();
  world_.Step(dt, 8, 3);

  for (Body* rb : bodies_) {
    b2Body* b = rb->body;
    if (rb->kind == Body::Kind::Kinematic) {
      // Land exactly where the object says, so the body never drifts from its drawn pose.
      const Pose2& p = rb->target;
      if (b->GetPosition().x != p.position.x || b->GetPosition().y != p.position.y || b->GetAngle() != p.angle)
        b->SetTransform(b2Vec2(p.position.x, p.position.y), p.angle);
    } else if (rb->kind == Body::Kind::Dynamic && b->IsAwake()) {
      rt_.SetWorldPose(rb->object, {{b->GetPosition().x, b->GetPosition().y}, b->GetAngle()});
    }
  }
}

namespace {

/// How far the fixture reaches back against `dir` (a unit vector in `frame`'s body frame): the least
/// projection of its shape on it.
float NearSide(b2Fixture& f, const b2Body& frame, b2Vec2 dir) {
  const b2Body& body = *f.GetBody();
  // Carries a point from the other body's frame through the world into that of `frame`, then
  // measures it along dir.
  auto along = [&](b2Vec2 local) { return b2Dot(frame.GetLocalPoint(body.GetWorldPoint(local)), dir); };
  const b2Shape* s = f.GetShape();
  switch (s->GetType()) {
    case b2Shape::e_circle: {
      auto* c = static_cast<const b2CircleShape*>(s);
      return along(c->m_p) - c->m_radius;
    }
    case b2Shape::e_polygon: {
      auto* p = static_cast<const b2PolygonShape*>(s);
      float least = along(p->m_vertices[0]);
      for (int i = 1; i < p->m_count; ++i) least = std::min(least, along(p->m_vertices[i]));
      return least - p->m_radius;
    }
    default:
      // Edges and chains move only on static bodies here; treat them as their body's centre.
      return b2Dot(frame.GetLocalPoint(body.GetWorldCenter()), dir);
  }
}

/// How far the shape's own fixtures reach along `dir` in their body's frame.
float FarSide(Shape& shape, b2Vec2 dir) {
  // Stays at minus infinity when the shape has no circle, polygon or chain fixture. For a box 0.5
  // high, centred on the body's origin, and dir pointing up, the result is 0.25 plus the polygon
  // skin of 0.01.
  float most = -std::numeric_limits<float>::infinity();
  for (b2Fixture* f = shape.body->GetFixtureList(); f; f = f->GetNext()) {
    if (UserData::ShapeOf(*f) != &shape) continue;
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_circle) {
      auto* c = static_cast<const b2CircleShape*>(s);
      most = std::max(most, b2Dot(c->m_p, dir) + c->m_radius);
    } else if (s->GetType() == b2Shape::e_polygon) {
      auto* p = static_cast<const b2PolygonShape*>(s);
      for (int i = 0; i < p->m_count; ++i) most = std::max(most, b2Dot(p->m_vertices[i], dir) + p->m_radius);
    } else if (s->GetType() == b2Shape::e_chain) {
      auto* c = static_cast<const b2ChainShape*>(s);
      for (int i = 0; i < c->m_count; ++i) most = std::max(most, b2Dot(c->m_vertices[i], dir) + c->m_radius);
    }
  }
  return most;
}

}  // namespace

// Lets other fixtures pass along `through`, a direction in the object's frame, and stops those
// that come the other way. A zero direction turns this off. The shape has to be attached first, as
// without a body the call just clears oneWay.
void SetOneWay(Runtime& rt, Shape& shape, b2Vec2 through) {
  if (!shape.body || through.LengthSquared() == 0) {
    shape.oneWay = false;
    return;
  }
  through.Normalize();
  // From the object's frame into its body's: the shape turns with the body, so this holds for good.
  float turn = rt.WorldPose(shape.object).angle - shape.body->GetAngle();
  // An object turned 30 degrees against its body takes (0, 1) to about (-0.5, 0.87) here. farFace
  // is measured along this turned direction, so it has to follow.
  shape.through = b2Mul(b2Rot(turn), through);
  shape.farFace = FarSide(shape, shape.through);
  shape.oneWay = true;
}

/// For a contact with a one-way shape: how far the other fixture is from being wholly past the
/// shape's far face (positive: still reaching back into it or behind it); NaN for other contacts.
float ShortOfFarSide(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Shape* sa = UserData::ShapeOf(*fa);
  Shape* sb = UserData::ShapeOf(*fb);
  b2Fixture* gate = sa && sa->oneWay ? fa : sb && sb->oneWay ? fb : nullptr;
  if (!gate || gate->IsSensor()) return std::numeric_limits<float>::quiet_NaN();
  const Shape& g = *UserData::ShapeOf(*gate);
  // With the far face at 0.26, a ball of radius 0.5 centred at -1 reaches back to -1.5 and is 1.76
  // short; one resting on top, centred at 0.755, is 0.005 short.
  return g.farFace - NearSide(gate == fa ? *fb : *fa, *gate->GetBody(), g.through);
}

bool Physics::Passing(b2Contact* contact) const {
  return std::find(passing_.begin(), passing_.end(), contact) != passing_.end();
}

// Box2D enables a contact again each time it updates it, so a passing one has to be disabled in
// every step. Once out of passing_ it stays solid until the touch ends, because only BeginContact
// adds to the list. The limit here is 0.01, below the 0.02 of BeginContact, so a contact that was
// just let in is not dropped at the border.
void Physics::PreSolve(b2Contact* contact, const b2Manifold*) {
  if (!Passing(contact)) return;
  // Through: from now on the shape stops it, so it cannot come back the way it came.
  if (ShortOfFarSide(contact) <= 2 * b2_linearSlop) std::erase(passing_, contact);
  else contact->SetEnabled(false);
}

bool Physics::PairOf(b2Contact* contact, ContactEvent& out, uint64_t& key) const {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  if (fa->IsSensor() || fb->IsSensor()) return false;
  Shape* ca = UserData::ShapeOf(*fa);
  Shape* cb = UserData::ShapeOf(*fb);
  if (!ca || !cb) return false;
  out.shapeA = ca->object;
  out.shapeB = cb->object;
  out.partyA = UserData::Owner(*fa->GetBody());
  out.partyB = UserData::Owner(*fb->GetBody());
  // The smaller index goes first, so a pair gets one key whichever fixture Box2D calls A: objects
  // 7 and 3 give 3 in the high half and 7 in the low. All fixture pairs between the same two
  // objects share it.
  uint32_t lo = std::min(out.shapeA.index, out.shapeB.index);
  uint32_t hi = std::max(out.shapeA.index, out.shapeB.index);
  key = (uint64_t(lo) << 32) | hi;
  return true;
}

void Physics::BeginContact(b2Contact* contact) {
  // A one-way shape decides once, as the touch begins: what meets it from the far side is stopped
  // for as long as it touches (however deep the solver lets it sink), what comes from the open side
  // or starts inside passes until it is through.
  if (float shortBy = ShortOfFarSide(contact); shortBy > 4 * b2_linearSlop) passing_.push_back(contact);
  // Sounds hear sensors' neighbours too, so the speed comes before the pair test.
  b2Body* a = contact->GetFixtureA()->GetBody();
  b2Body* b = contact->GetFixtureB()->GetBody();
  // Relies on the one-way decision above having been made: a contact that is let through adds no
  // impact.
  if ((a->GetType() == b2_dynamicBody || b->GetType() == b2_dynamicBody) && !contact->GetFixtureA()->IsSensor() &&
      !contact->GetFixtureB()->IsSensor() && !Passing(contact)) {
    b2WorldManifold m;
    contact->GetWorldManifold(&m);
    b2Vec2 at = contact->GetManifold()->pointCount > 0 ? m.points[0] : a->GetWorldCenter();
    // Velocity of B against A at the touching point. Only its part along the normal counts, so
    // sliding fast along a floor gives little. The contact has not been solved yet, so this is the
    // speed before the bounce.
    b2Vec2 rel = b->GetLinearVelocityFromWorldPoint(at) - a->GetLinearVelocityFromWorldPoint(at);
    float speed = std::abs(b2Dot(rel, m.normal));
    Impacts& im = impacts_;
    if (im.count < Impacts::kMax) {
      im.speed[im.count++] = speed;
    } else {
      // With the store full, a harder hit replaces the weakest: if the least value held is 1, a
      // hit of 3 takes its place and one of 0.5 is ignored.
      float* weakest = std::min_element(im.speed, im.speed + Impacts::kMax);
      if (*weakest < speed) *weakest = speed;
    }
  }
  ContactEvent e;
  uint64_t key;
  if (!PairOf(contact, e, key)) return;
  // touching_ counts fixture pairs per object pair, so the event is reported for the first of them
  // alone. A contact passing through a one-way shape counts as well.
  if (touching_.Add(key, 1) == 1) began_.push_back(e);
}

// Impacts gather over all the steps between two calls. Setting count to 0 empties the store, as
// BeginContact then fills the slots from the start again.
Physics::Impacts Physics::TakeImpacts() {
  Impacts out = impacts_;
  impacts_.count = 0;
  return out;
}

// The greatest speed among awake dynamic bodies that touch something solid, or 0 when there are
// none; free flight does not count. IsEnabled leaves out contacts that PreSolve is letting through
// a one-way shape.
float Physics::RollingSpeed() const {
  float fastest = 0;
  for (const Body* rb : bodies_) {
    const b2Body* body = rb->body;
    if (!body || rb->kind != Body::Kind::Dynamic || !body->IsAwake()) continue;
    bool touching = false;
    for (const b2ContactEdge* ce = body->GetContactList(); ce && !touching; ce = ce->next)
      touching = ce->contact->IsTouching() && ce->contact->IsEnabled() && !ce->contact->GetFixtureA()->IsSensor() &&
                 !ce->contact->GetFixtureB()->IsSensor();
    if (touching) fastest = std::max(fastest, body->GetLinearVelocity().Length());
  }
  return fastest;
}

void Physics::EndContact(b2Contact* contact) {
  // Box2D may free the contact after this call, so a pointer left in passing_ would dangle and
  // could match a later contact at the same address.
  std::erase(passing_, contact);
  ContactEvent e;
  uint64_t key;
  if (PairOf(contact, e, key)) touching_.Add(key, -1);
}

namespace {

/// Refuses a scene whose bodies or shapes would be invalid in the world (a shape that its objects'
/// scale or tilt collapses, two bodies on one object, bodies starting inside each other).
void CheckPhysics(const SceneDesc& desc) {
  auto fail = [&](const ObjectDesc& od, const std::string& part, const char* key, const std::string& what) {
    throw FileError(desc.file + ": " + od.where + part + ": key \"" + key + "\": " + what);
  };
  const std::vector<glm::mat4>& world = desc.world;
  auto pose = [&](size_t i) {
    const glm::mat4& m = world[i];
    return Pose2{{m[3][0], m[3][1]}, std::atan2(m[0][1], m[0][0])};
  };
  // Index of the nearest object with a Body, starting at i itself and climbing by parent, or -1
  // when there is none.
  auto bodyOf = [&](size_t i) -> int {
    for (int o = int(i); o >= 0; o = desc.objects[size_t(o)].parent)
      for (auto& c : desc.objects[size_t(o)].components)
        if (dynamic_cast<const Body*>(c.get())) return o;
    return -1;
  };
  for (size_t i = 0; i < desc.objects.size(); ++i) {
    const ObjectDesc& od = desc.objects[i];
    int bodies = 0;
    for (size_t k = 0; k < od.components.size(); ++k) {
      std::string part = " component " + std::to_string(k) + " (" + od.types[k]->name + ")";
      if (dynamic_cast<const Body*>(od.components[k].get()) && ++bodies > 1)
        fail(od, part, "type", "the object already has a Body; an object carries at most one");
      auto* shape = dynamic_cast<const Shape*>(od.components[k].get());
      if (!shape) continue;
      int b = bodyOf(i);
      // The same matrix and scale as in Shape::Attach and CheckStartingOverlaps. The three have to
      // change together, or the check measures a different shape from the one that is built.
      glm::mat3 toBody = glm::inverse(Rigid(pose(b >= 0 ? size_t(b) : i))) * Plane(world[i]);
      float scale = std::max(glm::length(glm::vec2(toBody[0])), glm::length(glm::vec2(toBody[1])));
      const char* key = "";
      if (std::string why = shape->ShapeProblem(toBody, scale, key); !why.empty()) fail(od, part, key, why);
    }
  }
  // Comes last because it builds the shapes in a real Box2D world, which asserts on the degenerate
  // ones that the loop above refuses.
  CheckStartingOverlaps(desc, world);
}

/// Bodies are checked against each other and against the shapes of other objects, so the scene's
/// physics is checked as a whole, once: by its first physics component.
void CheckPhysicsOnce(const SceneDesc& desc, const Component* self) {
  for (auto& od : desc.objects)
    for (auto& c : od.components)
      if (dynamic_cast<const Body*>(c.get()) || dynamic_cast<const Shape*>(c.get())) {
        // Each Body and Shape gets here through its own Check; the search stops at the first one
        // in file order, and only that one runs the whole check.
        if (c.get() == self) CheckPhysics(desc);
        return;
      }
}

}  // namespace

void Body::Check(const SceneDesc& desc, const std::string&) const { CheckPhysicsOnce(desc, this); }
void Shape::Check(const SceneDesc& desc, const std::string&) const { CheckPhysicsOnce(desc, this); }

void CheckStartingOverlaps(const SceneDesc& desc, const std::vector<glm::mat4>& world) {
  auto bodyKind = [&](size_t i) -> const Body* {
    for (auto& c : desc.objects[i].components)
      if (auto* b = dynamic_cast<const Body*>(c.get())) return b;
    return nullptr;
  };
  size_t dynamic = 0;
  for (size_t i = 0; i < desc.objects.size(); ++i) {
    const Body* b = bodyKind(i);
    if (b && b->kind == Body::Kind::Dynamic && ++dynamic > kMaxDynamicBodies)
      throw FileError(desc.file + ": " + desc.objects[i].where + ": key \"body\": more than " +
                      std::to_string(kMaxDynamicBodies) + " dynamic bodies in one scene, more than a frame can step");
  }
  // Box2D makes no contact between two bodies when neither is dynamic, so there would be nothing
  // to find.
  if (dynamic == 0) return;
  std::vector<bool> active(desc.objects.size());
  for (size_t i = 0; i < desc.objects.size(); ++i) {
    const ObjectDesc& od = desc.objects[i];
    // Reads the parent's entry, so a parent has to stand before its children in desc.objects. The
    // same holds for `owner` below.
    active[i] = od.active && (od.parent < 0 || active[size_t(od.parent)]);
  }
  auto pose = [&](size_t i) {
    const glm::mat4& m = world[i];
    return Pose2{{m[3][0], m[3][1]}, std::atan2(m[0][1], m[0][0])};
  };
  // The scene's bodies and shapes in a world of their own, built as the runtime builds them, and
  // one collision pass without a step: its contacts are the overlaps the scene starts with.
  b2World check(b2Vec2(0, 0));
  std::vector<b2Body*> bodies(desc.objects.size(), nullptr);
  std::vector<int> owner(desc.objects.size(), -1);
  for (size_t i = 0; i < desc.objects.size(); ++i) {
    const ObjectDesc& od = desc.objects[i];
    owner[i] = od.parent >= 0 ? owner[size_t(od.parent)] : -1;
    const Body* b = bodyKind(i);
    if (!b) continue;
    owner[i] = int(i);
    Pose2 p = pose(i);
    b2BodyDef def;
    def.type = b->kind == Body::Kind::Dynamic ? b2_dynamicBody : b->kind == Body::Kind::Kinematic ? b2_kinematicBody : b2_staticBody;
    def.position.Set(p.position.x, p.position.y);
    def.angle = p.angle;
    def.enabled = active[i];
    bodies[i] = check.CreateBody(&def);
  }
  for (size_t i = 0; i < desc.objects.size(); ++i) {
    for (auto& c : desc.objects[i].components) {
      auto* shape = dynamic_cast<Shape*>(c.get());
      if (!shape || shape->sensor) continue;
      size_t o = owner[i] >= 0 ? size_t(owner[i]) : i;
      // A shape with no Body at or above its object gets a static body, the default type of
      // b2BodyDef, made once per object.
      if (!bodies[o]) {
        Pose2 p = pose(i);
        b2BodyDef def;
        def.position.Set(p.position.x, p.position.y);
        def.angle = p.angle;
        def.enabled = active[i];
        bodies[o] = check.CreateBody(&def);
      }
      glm::mat3 toBody = glm::inverse(Rigid(pose(o))) * Plane(world[i]);
      float scale = std::max(glm::length(glm::vec2(toBody[0])), glm::length(glm::vec2(toBody[1])));
      b2FixtureDef def;
      def.density = shape->density;
      // In this world the user data is the object's index, so that a contact leads back to its
      // object.
      def.userData.pointer = i;
      shape->MakeFixtures(bodies[o], toBody, scale, def);
    }
  }
  // With a dt of 0 Box2D finds and updates contacts but does not solve them, so nothing moves.
  check.Step(0, 1, 1);
  // A ball laid against a wall already reaches into the polygon's skin, and resting contact sits at
  // about the linear slop: past both with room to spare, the solver has to push the bodies apart.
  constexpr float kTolerance = b2_polygonRadius + 2 * b2_linearSlop;
  // Of all the overlaps, the first object in file order that starts inside another is named.
  struct Overlap {
    size_t subject, other;
    float depth;
  };
  std::optional<Overlap> first;
  size_t count = 0;
  for (b2Contact* c = check.GetContactList(); c; c = c->GetNext()) {
    if (!c->IsTouching()) continue;
    b2WorldManifold m;
    c->GetWorldManifold(&m);
    float depth = 0;
    for (int k = 0; k < c->GetManifold()->pointCount; ++k) depth = std::max(depth, -m.separations[k]);
    if (depth <= kTolerance) continue;
    ++count;
    size_t a = c->GetFixtureA()->GetUserData().pointer, b = c->GetFixtureB()->GetUserData().pointer;
    bool aDynamic = c->GetFixtureA()->GetBody()->GetType() == b2_dynamicBody;
    bool bDynamic = c->GetFixtureB()->GetBody()->GetType() == b2_dynamicBody;
    // Makes `a` the object to blame: the dynamic one, or of two dynamic ones the later in the
    // file. Dynamic 4 and 9 give subject 9 and other 4; a dynamic 4 and a static 9 give subject 4.
    // The next line keeps the smallest subject, then the smallest other, so the choice does not
    // depend on the order of Box2D's contact list.
    if (!aDynamic || (bDynamic && b > a)) std::swap(a, b);
    if (!first || a < first->subject || (a == first->subject && b < first->other)) first = Overlap{a, b, depth};
  }
  if (first) {
    std::ostringstream what;
    what.precision(2);
    what << "starts " << std::fixed << first->depth << " m deep in " << desc.objects[first->other].where;
    // `count` is of contacts, that is of fixture pairs, so two objects with several shapes can add
    // more than one.
    if (count > 1) what << " (and " << count - 1 << " more overlaps)";
    what << "; dynamic bodies must start apart from each other and from every solid";
    throw FileError(desc.file + ": " + desc.objects[first->subject].where + ": key \"position\": " + what.str());
  }
}

void RegisterPhysicsTypes(Registry& r) {
  r.Add<Body>();
  r.Add<CircleShape>();
  r.Add<BoxShape>();
  r.Add<PolygonShape>();
  r.Add<EdgeShape>();
}

}  // namespace vx::engine
