// One physics step of a container turning at 50°/s with N balls inside: through the runtime (the
// turning driver's physics-step callback, body sync, contact dispatch, pose write-back) and in a bare
// Box2D world holding the same bodies and shapes, driven the same way by velocity.
//
//   physics_bench --paired N [PAIRS] [BLOCK]   the runtime's cost over bare Box2D's, timed in pairs of
//                                              alternating blocks (what `make bench` reports)
//   physics_bench --steps runtime|bare N STEPS  STEPS steps after the warm-up, with callgrind's
//                                              collection on only around them (tools/callgrind-physics.sh)
//   physics_bench [benchmark flags]             per-step times of each side alone (Google Benchmark)
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    constexpr float kPi = std::numbers::pi_v<float>;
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

/// The runtime (A) and bare Box2D (B) advance together through the same simulation, timed in blocks
/// of steps ordered A B B A. A machine whose speed drifts (other work starting, a frequency change)
/// slows both halves of a pair alike, so the ratio of each pair's sums stays honest where separately
/// repeated runs swing by tens of percent; the median of the pairs' ratios is the figure.
int Paired(int n, int pairs, int block) {
  using Clock = std::chrono::steady_clock;
  RuntimeWorld a(n);
  BareWorld b(n);
  for (int i = 0; i < kWarmupSteps; ++i) a.Step(), b.Step();
  auto timed = [block](auto& world) {
    auto t0 = Clock::now();
    for (int i = 0; i < block; ++i) world.Step();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> ratios, stepA, stepB;
  int diverged = -1;
  for (int p = 0; p < pairs; ++p) {
    double a1 = timed(a), b1 = timed(b), b2 = timed(b), a2 = timed(a);
    ratios.push_back((a1 + a2) / (b1 + b2));
    stepA.push_back((a1 + a2) / (2.0 * block));
    stepB.push_back((b1 + b2) / (2.0 * block));
    if (diverged < 0 && a.World().GetContactCount() != b.World().GetContactCount()) diverged = p;
  }
  auto quantile = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    double at = q * double(v.size() - 1);
    size_t lo = size_t(at);
    size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
  };
  double median = quantile(ratios, 0.5);
  std::printf("paired ABBA, N = %-4d %d pairs of %d-step blocks: runtime/bare median %.4f (runtime adds %+.2f %%), "
              "middle half %.4f..%.4f, range %.4f..%.4f; per step (medians) runtime %.1f us, bare %.1f us%s\n",
              n, pairs, block, median, (median - 1) * 100, quantile(ratios, 0.25), quantile(ratios, 0.75),
              quantile(ratios, 0), quantile(ratios, 1), quantile(stepA, 0.5) * 1e6, quantile(stepB, 0.5) * 1e6,
              diverged < 0 ? "" : (" (the two simulations parted at pair " + std::to_string(diverged) + ")").c_str());
  return 0;
}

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
  if (argc >= 3 && argc <= 5 && std::string(argv[1]) == "--paired") {
    int n = std::atoi(argv[2]);
    int pairs = argc > 3 ? std::atoi(argv[3]) : 41;
    int block = argc > 4 ? std::atoi(argv[4]) : std::max(5, 10000 / std::max(n, 1));
    if (n < 1 || pairs < 1 || block < 1) {
      std::fprintf(stderr, "physics_bench --paired N [PAIRS] [BLOCK]: whole numbers above 0\n");
      return 2;
    }
    return Paired(n, pairs, block);
  }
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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
