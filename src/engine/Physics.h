#pragma once
// Rigid-body physics on Box2D. Bodies follow their objects: dynamic bodies write their pose back,
// kinematic ones are driven toward their object's pose by velocity so the solver pushes what they
// touch instead of teleporting through it.
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "engine/Runtime.h"
#include "engine/SceneFile.h"

namespace vx::engine {

class Shape;

/// What Box2D's user data holds for us. It is a uintptr_t, 32 bits on wasm32, too narrow for an
/// Id: a body carries the address of the id of the object it belongs to (kept by the component that
/// made the body, which outlives it), and a fixture the address of its Shape.
struct UserData {
  static uintptr_t Of(const Id& owner) { return reinterpret_cast<uintptr_t>(&owner); }
  static uintptr_t Of(const Shape& shape) { return reinterpret_cast<uintptr_t>(&shape); }
  /// The object a body belongs to; an empty id for a body that is not ours.
  static Id Owner(b2Body& body) {
    const auto* id = reinterpret_cast<const Id*>(body.GetUserData().pointer);
    return id ? *id : Id{};
  }
  static Shape* ShapeOf(b2Fixture& fixture) { return reinterpret_cast<Shape*>(fixture.GetUserData().pointer); }
};
static_assert(sizeof(b2BodyUserData::pointer) >= sizeof(void*) && sizeof(b2FixtureUserData::pointer) >= sizeof(void*),
              "Box2D's user data must hold an address");

class Body : public EngineComponent, public Configurable {
 public:
  static constexpr std::string_view kKind = "Body";
  enum class Kind { Dynamic, Kinematic, Static };

  void Configure(Keys& keys) override;
  /// Refuses a scene whose bodies or shapes Box2D could not build (it asserts on them), naming the
  /// file, the object and the key.
  void Check(const SceneDesc& desc, const std::string& where) const override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;

  Kind kind = Kind::Dynamic;
  float linearDamping = 0, angularDamping = 0, gravityScale = 1;
  bool fixedRotation = false;

  b2Body* body = nullptr;
  Id object;  // the owner, kept so the step need not look it up
  uint32_t seenMoves = 0;
  Pose2 target;
  /// Pose before the last step, for interpolated drawing.
  Pose2 previous;
  Id viewBody;  // what the view shows of it
};

class Shape : public EngineComponent, public Configurable {
 public:
  static constexpr std::string_view kKind = "Shape";
  void Configure(Keys& keys) override;
  void Check(const SceneDesc& desc, const std::string& where) const override;
  void Attach(Runtime& rt) override;
  void Detach(Runtime& rt) override;

  glm::vec2 offset{0.0f};
  float friction = 0.4f, restitution = 0.1f, density = 1.0f;
  bool sensor = false;

  b2Body* body = nullptr;
  b2Fixture* fixture = nullptr;
  Id object;  // the owner, kept for the contact callbacks
  bool ownsBody = false;  // a static body of its own, when no ancestor has one
  /// One-way: in its body's frame, the direction things pass along and the shape's far face along
  /// it. Only set on a shape that stops from one side.
  bool oneWay = false;
  b2Vec2 through{0, 0};
  float farFace = 0;
  Id viewBody, viewShape;  // what the view shows of its body and of it

  /// Why the shape cannot be built in its body's frame (empty when it can), and the key to blame.
  virtual std::string ShapeProblem(const glm::mat3& toBody, float scale, const char*& key) const = 0;

 protected:
  virtual void ConfigureShape(Keys& keys) = 0;
  /// Builds the Box2D shape in the body's frame; `toBody` maps shape-local points into it.
  virtual void MakeFixtures(b2Body* body, const glm::mat3& toBody, float scale, b2FixtureDef& def) = 0;
  friend class Physics;
  friend void CheckStartingOverlaps(const SceneDesc&, const std::vector<glm::mat4>&);
};

class CircleShape : public Shape {
 public:
  static constexpr std::string_view kKind = "CircleShape";
  float radius = 0.5f;

 protected:
  void ConfigureShape(Keys& keys) override;
  void MakeFixtures(b2Body* body, const glm::mat3& toBody, float scale, b2FixtureDef& def) override;
  std::string ShapeProblem(const glm::mat3& toBody, float scale, const char*& key) const override;
};

class BoxShape : public Shape {
 public:
  static constexpr std::string_view kKind = "BoxShape";
  glm::vec2 size{1.0f, 1.0f};
  float angle = 0;  // degrees

 protected:
  void Corners(const glm::mat3& toBody, b2Vec2 (&v)[4]) const;
  void ConfigureShape(Keys& keys) override;
  void MakeFixtures(b2Body* body, const glm::mat3& toBody, float scale, b2FixtureDef& def) override;
  std::string ShapeProblem(const glm::mat3& toBody, float scale, const char*& key) const override;
};

class PolygonShape : public Shape {
 public:
  static constexpr std::string_view kKind = "PolygonShape";
  std::vector<glm::vec2> points;

 protected:
  void ConfigureShape(Keys& keys) override;
  void MakeFixtures(b2Body* body, const glm::mat3& toBody, float scale, b2FixtureDef& def) override;
  std::string ShapeProblem(const glm::mat3& toBody, float scale, const char*& key) const override;
};

class EdgeShape : public Shape {
 public:
  static constexpr std::string_view kKind = "EdgeShape";
  std::vector<glm::vec2> points;
  bool loop = false;

 protected:
  void ConfigureShape(Keys& keys) override;
  void MakeFixtures(b2Body* body, const glm::mat3& toBody, float scale, b2FixtureDef& def) override;
  std::string ShapeProblem(const glm::mat3& toBody, float scale, const char*& key) const override;
};

/// Counts touching fixture pairs per object pair without allocating in the steady state, so a
/// contact event fires once when two objects begin touching however many shapes they have.
class PairCounter {
 public:
  /// Returns the count after the change.
  int Add(uint64_t key, int delta);
  size_t Size() const { return size_; }

 private:
  struct Entry {
    uint64_t key = 0;
    int count = 0;  // 0 marks an empty slot
  };
  void Grow();
  std::vector<Entry> table_ = std::vector<Entry>(1024);
  size_t size_ = 0;
};

struct ContactEvent {
  Id shapeA, shapeB;  // objects that carry the touching shapes
  Id partyA, partyB;        // objects that carry their bodies
};

class Physics : public b2ContactListener {
 public:
  explicit Physics(Runtime& rt);
  ~Physics() override;

  b2World& World() { return world_; }
  /// Syncs bodies to their objects, steps the world and writes dynamic poses back.
  void Step(float dt);
  /// Contacts that began in the last step, in the order Box2D reported them.
  const std::vector<ContactEvent>& Began() const { return began_; }

  void Register(Body* rb) { bodies_.push_back(rb); }
  void Unregister(Body* rb);
  void Register(Shape* c) { if (c->ownsBody) ownBodies_.push_back(c); }
  void Unregister(Shape* c);
  /// Shows a body in the view, where it is now.
  Id Publish(b2Body* body, Id object, bool smooth);
  /// Shows the fixtures a shape made, in its body's frame.
  void Publish(Shape& shape);
  /// Shows every body where the last step left it (and where it was before), for a drawn frame.
  void PublishPoses();

  /// How hard things met since the last call: the approach speeds (m/s) of the hardest new
  /// contacts involving a moving body, strongest kept when there were more than fit.
  struct Impacts {
    static constexpr int kMax = 8;
    float speed[kMax] = {};
    int count = 0;
  };
  Impacts TakeImpacts();
  /// The speed of the fastest moving body that touches something (a ball rolling), m/s.
  float RollingSpeed() const;

  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

 private:
  bool PairOf(b2Contact* contact, ContactEvent& out, uint64_t& key) const;
  /// Whether the contact is one a one-way shape lets through.
  bool Passing(b2Contact* contact) const;
  Runtime& rt_;
  b2World world_;
  std::vector<Body*> bodies_;
  std::vector<Shape*> ownBodies_;
  std::vector<ContactEvent> began_;
  PairCounter touching_;
  std::vector<b2Contact*> passing_;  // touching one-way shapes from the open side, until through
  Impacts impacts_;
};

/// Makes a shape stop things from one side only (see platform/Physics.h), `through` a unit vector in
/// the play plane in the frame of the shape's own object; a zero vector makes it two-sided again.
void SetOneWay(Runtime& rt, Shape& shape, b2Vec2 through);

/// Dynamic bodies a scene may hold: past this the physics step no longer fits a frame on a phone
/// (measured with the physics benchmark; docs/scene-format.md gives the figures).
constexpr size_t kMaxDynamicBodies = 1000;
/// Refuses a scene with more dynamic bodies than that, or whose dynamic bodies start inside each
/// other or inside a solid: the solver's time-of-impact pass stalls on such piles. `world` holds
/// every object's world matrix.
void CheckStartingOverlaps(const SceneDesc& desc, const std::vector<glm::mat4>& world);

/// Registers the physics component types.
void RegisterPhysicsTypes(Registry& registry);

}  // namespace vx::engine
