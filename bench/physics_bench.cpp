// One physics step of a container turning at 50°/s with N balls inside: through the runtime (the
// turning driver's physics-step callback, body sync, contact dispatch, pose write-back) and in a bare
// Box2D world holding the same bodies and shapes, driven the same way by velocity.
//
//   physics_bench [benchmark flags]             timed runs (Google Benchmark)
//   physics_bench --steps runtime|bare N STEPS  STEPS steps after the warm-up, with callgrind's
//                                              collection on only around them (tools/callgrind-physics.sh)
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/Game.h"
#include "engine/Physics.h"
#include "engine/Context.h"
#include "engine/Runtime.h"
#include "engine/Trace.h"

namespace {

using vx::engine::Json;

constexpr float kInner = 10.0f;      // inner side of the square container, metres
constexpr float kWall = 0.3f;        // wall thickness
constexpr float kRadius = 0.1f;      // ball radius
constexpr float kSpacing = 0.22f;    // grid pitch of the starting balls
constexpr int kColumns = 40;         // balls per row
constexpr int kWarmupSteps = 240;    // 4 s: the balls have settled into the turning container
constexpr float kTurnDegrees = 50.0f;

struct Wall {
  float x, y, w, h;
};
constexpr Wall kWalls[4] = {
    {-(kInner + kWall) / 2, 0, kWall, kInner + 2 * kWall},
    {(kInner + kWall) / 2, 0, kWall, kInner + 2 * kWall},
    {0, (kInner + kWall) / 2, kInner, kWall},
    {0, -(kInner + kWall) / 2, kInner, kWall},
};

void BallPosition(int i, float& x, float& y) {
  x = -kInner / 2 + kSpacing * (0.5f + float(i % kColumns)) + 0.2f;
  y = -kInner / 2 + kSpacing * (0.5f + float(i / kColumns)) + 0.2f;
}

std::string SceneText(int n) {
  Json puzzle = {{"name", "Puzzle"},
                 {"components", Json::array({{{"type", "Body"}, {"body", "kinematic"}}, {{"type", "RotatePuzzle"}}})}};
  for (const Wall& w : kWalls)
    puzzle["components"].push_back({{"type", "BoxShape"}, {"size", {w.w, w.h}}, {"offset", {w.x, w.y}}});
  Json objects = Json::array({puzzle});
  for (int i = 0; i < n; ++i) {
    float x, y;
    BallPosition(i, x, y);
    objects.push_back({{"name", "Ball " + std::to_string(i)},
                       {"tag", "ball"},
                       {"position", {x, y, 0}},
                       {"components", Json::array({{{"type", "Body"}}, {{"type", "CircleShape"}, {"radius", kRadius}}})}});
  }
  return Json{{"name", "Bench"}, {"objects", objects}}.dump();
}

/// The game's runtime with the bench scene loaded and the pointer held on the right half.
class RuntimeWorld {
 public:
  explicit RuntimeWorld(int n) {
    trace_.SetQuiet(true);
    runtime_ = std::make_unique<vx::engine::Runtime>(trace_);
    context_ = std::make_unique<vx::engine::Context>(*runtime_, trace_);
    vx::app::RegisterAllTypes(runtime_->Types());
    char path[] = "/tmp/vx-bench-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) std::abort();
    ::close(fd);
    std::ofstream(path) << SceneText(n);
    bool ok = runtime_->LoadFile(path, 1);
    ::unlink(path);
    if (!ok) std::abort();
    runtime_->pointer.held[0] = true;
    runtime_->pointer.x = float(runtime_->pointer.width);
  }
  void Step() { runtime_->Frame(vx::engine::Runtime::kPhysicsStep); }
  b2World& World() { return runtime_->World().World(); }

 private:
  vx::engine::Trace trace_;
  std::unique_ptr<vx::engine::Context> context_;  // outlives the runtime
  std::unique_ptr<vx::engine::Runtime> runtime_;
};

/// The same bodies and shapes in a plain Box2D world. The container is driven as the runtime drives a
/// kinematic body, with the same arithmetic: its orientation turns by 50°/s × step as a quaternion, the
/// body gets the angular velocity that reaches that angle in one step, and lands on it exactly after
/// the step. Both worlds then run the same simulation (the contacts counter shows it).
class BareWorld {
 public:
  explicit BareWorld(int n) : world_(b2Vec2(0.0f, -9.81f)) {
    b2BodyDef def;
    def.type = b2_kinematicBody;
    container_ = world_.CreateBody(&def);
    for (const Wall& w : kWalls) {
      // The corners in the order the runtime gives them, so Box2D builds the identical polygon.
      const float cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, -1, 1, 1};
      b2Vec2 v[4];
      for (int i = 0; i < 4; ++i) v[i].Set(w.x + cx[i] * w.w * 0.5f, w.y + cy[i] * w.h * 0.5f);
      b2PolygonShape shape;
      shape.Set(v, 4);
      Fixture(container_, shape);
    }
    for (int i = 0; i < n; ++i) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      float x, y;
      BallPosition(i, x, y);
      bd.position.Set(x, y);
      b2Body* b = world_.CreateBody(&bd);
      b2CircleShape shape;
      shape.m_radius = kRadius;
      Fixture(b, shape);
    }
  }
  void Step() {
    const float dt = float(vx::engine::Runtime::kPhysicsStep);
    turn_ = glm::normalize(turn_ * glm::angleAxis(glm::radians(kTurnDegrees * dt), glm::vec3(0, 0, 1)));
    glm::mat4 m = vx::engine::LocalMatrix({glm::vec3(0.0f), turn_, glm::vec3(1.0f)});
    float target = std::atan2(m[0][1], m[0][0]);
    float delta = std::fmod(target - container_->GetAngle() + kPi, 2 * kPi);
    if (delta < 0) delta += 2 * kPi;
    container_->SetLinearVelocity(b2Vec2(0, 0));
    container_->SetAngularVelocity((delta - kPi) / dt);
    world_.Step(dt, 8, 3);
    if (container_->GetAngle() != target) container_->SetTransform(b2Vec2(0, 0), target);
  }
  b2World& World() { return world_; }

 private:
  static void Fixture(b2Body* b, const b2Shape& shape) {
    b2FixtureDef f;  // the runtime's shape defaults
    f.shape = &shape;
    f.friction = 0.4f;
    f.restitution = 0.1f;
    f.density = 1.0f;
    b->CreateFixture(&f);
  }
  static constexpr float kPi = 3.14159265358979f;
  b2World world_;
  b2Body* container_ = nullptr;
  glm::quat turn_{1.0f, 0.0f, 0.0f, 0.0f};
};

template <class World>
void BM_Step(benchmark::State& state) {
  World world(int(state.range(0)));
  for (int i = 0; i < kWarmupSteps; ++i) world.Step();
  long contacts = 0;
  for (auto _ : state) {
    world.Step();
    contacts += world.World().GetContactCount();
  }
  // The same work on both sides: the mean number of contacts Box2D keeps per step.
  state.counters["contacts"] = double(contacts) / double(state.iterations());
}

void BM_RuntimeStep(benchmark::State& state) { BM_Step<RuntimeWorld>(state); }
void BM_BareBox2DStep(benchmark::State& state) { BM_Step<BareWorld>(state); }

// A fixed number of steps from the same start makes every repetition replay the same simulation,
// so the spread between repetitions is the machine's alone.
void Configure(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Iterations(300)->Repetitions(7)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_RuntimeStep)->Apply(Configure);
BENCHMARK(BM_BareBox2DStep)->Apply(Configure);

/// The console report, then the runtime's median time over bare Box2D's for each N.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[r.run_name.function_name][r.run_name.args] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [n, runtime] : medians_["BM_RuntimeStep"]) {
      auto bare = medians_["BM_BareBox2DStep"].find(n);
      if (bare == medians_["BM_BareBox2DStep"].end()) continue;
      std::printf("N = %-5s runtime %9.1f us, bare Box2D %9.1f us (medians): runtime adds %+.2f %%\n", n.c_str(), runtime,
                  bare->second, (runtime / bare->second - 1) * 100);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> medians_;
};

template <class World>
int CountedSteps(int n, int steps) {
  World world(n);
  for (int i = 0; i < kWarmupSteps; ++i) world.Step();
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < steps; ++i) world.Step();
  CALLGRIND_TOGGLE_COLLECT;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--steps") {
    std::string kind = argv[2];
    int n = std::atoi(argv[3]), steps = std::atoi(argv[4]);
    if (kind == "runtime") return CountedSteps<RuntimeWorld>(n, steps);
    if (kind == "bare") return CountedSteps<BareWorld>(n, steps);
    std::fprintf(stderr, "physics_bench --steps runtime|bare N STEPS\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
