// The component runtime: lookups, handles and the null test, guarded callbacks, deferred destruction,
// persistent objects, delayed tasks, the clock, the frame order and the scene manager.
#include <gtest/gtest.h>

#include "game/BallAccounting.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

// Shared by the components, the tasks and the render hook below, and it outlives each test. A test
// that compares its contents must clear it first.
std::vector<std::string> g_journal;

/// Writes each callback it gets into the journal as "Name:Hook".
class Recorder : public Component {
 public:
  // The name by which a scene entry asks for this component, as in Comp("Recorder"). Error lines
  // use the kind too, as in "Faulty on ...".
  static constexpr std::string_view kKind = "Recorder";
  void OnCreate() override { Note("create"); }
  void OnStart() override { Note("start"); }
  void OnPhysicsStep() override { Note("physics"); }
  void OnFrameTick() override { Note("tick"); }
  void OnContact(ObjectRef other) override { Note("contact " + std::string(other.Name())); }
  void Note(const std::string& what) { g_journal.push_back(std::string(Owner().Name()) + ":" + what); }
};

/// Fails in its first-frame step and in every other tick, and counts what it gets.
class Faulty : public Component {
 public:
  static constexpr std::string_view kKind = "Faulty";
  // The lookup finds nothing and gives an absent handle; it is Name() on that handle that throws.
  // The error still quotes the name that was looked for.
  void OnStart() override { FindByName("Nowhere").Name(); }
  void OnFrameTick() override {
    // Counted before the throw, so failing ticks are included: in four frames, ticks 1 and 3
    // throw, 2 and 4 pass, and the count ends at 4.
    ++ticks;
    if (ticks % 2) throw std::runtime_error("bad tick " + std::to_string(ticks));
  }
  int ticks = 0;
};

/// Removes its own object when created.
class SelfRemoving : public Component {
 public:
  static constexpr std::string_view kKind = "SelfRemoving";
  // Destruction is deferred, so the object still exists when first-frame calls are made. The
  // runtime has to skip it there, and an entry from OnStart would show that it did not.
  void OnCreate() override { Destroy(Owner()); }
  void OnStart() override { g_journal.push_back(std::string(Owner().Name()) + ":start"); }
};

/// A task that notes each step in the journal and waits as told.
class Steps : public Task {
 public:
  Steps(std::string name, std::vector<Wait> waits) : name_(std::move(name)), waits_(std::move(waits)) {}
  // Logs the step, then takes the next wait, and ends by returning false once the waits are used
  // up. With n waits it runs n + 1 times: {0.5, 1} gives steps 0, 1 and 2. The time is printed
  // with six decimals, so 1/60 reads 0.016667.
  bool Resume() override {
    g_journal.push_back(name_ + " step " + std::to_string(step_) + " at " + std::to_string(clock::GameTime()));
    if (step_ >= waits_.size()) return false;
    SetWait(waits_[step_++]);
    return true;
  }

 private:
  std::string name_;
  std::vector<Wait> waits_;
  size_t step_ = 0;
};

class TaskOwner : public Component {
 public:
  static constexpr std::string_view kKind = "TaskOwner";
};

/// After its wait, starts another task whose first wait is already over, then ends.
class Spawner : public Task {
 public:
  // The wait is set before the task is started and is not touched by the first Resume, so it is
  // the one that counts from the start call.
  explicit Spawner(TaskOwner& owner) : owner_(owner) { SetWait(Wait::For(0.5)); }
  bool Resume() override {
    // The comma expression clears first_ and returns true. The first Resume runs inside StartTask
    // and does nothing but keep the task alive; the second, half a second later, does the work.
    if (first_) return first_ = false, true;
    g_journal.push_back("spawner at " + std::to_string(clock::GameTime()));
    // This adds a task while the runtime is in the middle of resuming this one. Step 0 of the new
    // task runs inside the call, so it carries the same time as the spawner's own entry.
    owner_.StartTask(std::make_unique<Steps>("spawned", std::vector<Wait>{Wait::For(0)}));
    return false;
  }

 private:
  TaskOwner& owner_;
  bool first_ = true;
};

void AddTestTypes(engine::Runtime& rt) {
  rt.Types().Add<Recorder>();
  rt.Types().Add<Faulty>();
  rt.Types().Add<SelfRemoving>();
  rt.Types().Add<TaskOwner>();
}

std::unique_ptr<Harness> Scenes(const std::vector<Json>& scenes) {
  auto h = Harness::FromScenes(scenes);
  // The types must be known before a scene that names them is loaded, so they are added before the
  // caller gets the harness. Sampler is not among them; its test adds it.
  AddTestTypes(h->rt());
  return h;
}

std::vector<std::string> Names(const std::vector<ObjectRef>& refs) {
  std::vector<std::string> out;
  for (auto& r : refs) out.emplace_back(r.Name());
  return out;
}

}  // namespace

TEST(Runtime, LookupsAreExactAndSeeActiveObjectsOnly) {
  Json hidden = Obj("Shelf");
  // Only the parent carries the flag. "Hidden Ball" has the right tag and no flag of its own, yet
  // lookups must miss it because its parent is inactive.
  hidden["active"] = false;
  hidden["children"] = Json::array({Obj("Hidden Ball", "ball")});
  // The near misses differ by one thing each: "Ball" by case, "ball " by a trailing space. Neither
  // may match "ball", which leaves A and D, in scene order.
  auto h = Scenes({SceneOf("Lookups", Json::array({Obj("Ball A", "ball"), Obj("ball b", "Ball"), Obj("Ball C", "ball "),
                                                   Obj("GameManager"), Obj("gamemanager"), Obj("Ball D", "ball"), hidden}))});
  h->Load(0);
  h->Frames(1);
  EXPECT_EQ(Names(FindAllByTag("ball")), (std::vector<std::string>{"Ball A", "Ball D"}));
  EXPECT_EQ(FindByTag("ball").Name(), "Ball A");
  EXPECT_EQ(FindByName("GameManager").Name(), "GameManager");
  for (const char* missing : {"Gamemanager", "GAMEMANAGER", "GameManager ", "Shelf", "Hidden Ball"})
    EXPECT_FALSE(bool(FindByName(missing))) << missing;
  EXPECT_FALSE(bool(FindByTag("Ball ")));
  EXPECT_TRUE(FindByName("ball b").HasTag("Ball"));
  EXPECT_FALSE(FindByName("ball b").HasTag("ball"));
}

TEST(Runtime, HandlesTestAbsentWhenNeverSetOrDestroyedAndCompareByObject) {
  auto h = Scenes({SceneOf("Handles", Json::array({Obj("A"), Obj("B")}))});
  h->Load(0);
  h->Frames(1);
  // The first handle is never assigned. The next two come from separate lookups of one object, so
  // their equality has to rest on the object and not on the handle.
  ObjectRef never, a = FindByName("A"), a2 = FindByName("A"), b = FindByName("B");
  EXPECT_FALSE(bool(never));
  EXPECT_TRUE(a == a2);
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == never);
  Destroy(a);
  EXPECT_TRUE(bool(a)) << "destruction waits for the end of the frame";
  h->Frames(1);
  EXPECT_FALSE(bool(a));
  EXPECT_TRUE(a == never) << "two absent handles are equal";
  try {
    a.Name();
    ADD_FAILURE() << "no null reference";
  } catch (const NullReference& e) {
    EXPECT_STREQ(e.what(), "object has been destroyed");
  }
  // A typed handle that was never set throws from the arrow itself, so addBall is not entered.
  Ref<ballCollector> none;
  EXPECT_THROW(none->addBall(), NullReference);
}

// A class-wide slot outlives the runtime that filled it; in the next runtime of the same process the
// handle names nothing, so the next first instance claims the slot instead of removing itself.
TEST(Runtime, HandleFromAnEarlierRuntimeTestsAbsent) {
  Json coins = SceneOf("Coins", Json::array({Obj("Coins", "", Json::array({Comp("CoinManager")}))}));
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    auto h = Scenes({coins});
    // From the second run on, the static slot still holds the handle written by the run before,
    // whose harness was destroyed at the end of the loop body. It must test absent before anything
    // is loaded.
    EXPECT_FALSE(bool(CoinManager::Instance));
    h->Load(0);
    h->Frames(2);
    EXPECT_TRUE(bool(CoinManager::Instance));
    EXPECT_TRUE(h->Object("Coins").gen != 0) << "the first instance of this run survives";
  }
}

TEST(Runtime, CallbackErrorIsOneLineAndTheComponentGoesOn) {
  // Fragile comes before Other in the scene, so an exception that escaped its callback would cost
  // Other its ticks in the same frame.
  auto h = Scenes({SceneOf("Guarded", Json::array({Obj("Fragile", "", Json::array({Comp("Faulty")})),
                                                   Obj("Other", "", Json::array({Comp("Recorder")}))}))});
  g_journal.clear();
  h->Load(0);
  h->Frames(4);
  // The whole list is compared, so an extra line fails as well. One start and four ticks give
  // three errors: OnStart, tick 1 and tick 3. The failed start does not keep the ticks from
  // coming.
  EXPECT_EQ(h->Texts("error"),
            (std::vector<std::string>{
                "Faulty on \"Fragile\" (scene \"Guarded\") OnStart: null reference: no active object named \"Nowhere\"",
                "Faulty on \"Fragile\" (scene \"Guarded\") OnFrameTick: bad tick 1",
                "Faulty on \"Fragile\" (scene \"Guarded\") OnFrameTick: bad tick 3"}));
  EXPECT_EQ(h->Get<Faulty>("Fragile")->ticks, 4);
  EXPECT_EQ(std::count(g_journal.begin(), g_journal.end(), "Other:tick"), 4) << "one faulty component never stops the frame";
}

TEST(Runtime, ComponentWhoseObjectIsAskedToGoNeverStarts) {
  auto h = Scenes({SceneOf("Gone", Json::array({Obj("Copy", "", Json::array({Comp("SelfRemoving")}))}))});
  g_journal.clear();
  h->Load(0);
  h->Frames(1);
  // A gen of 0 is how the harness reports that no such object is left.
  EXPECT_FALSE(h->Object("Copy").gen);
  EXPECT_TRUE(h->Texts("error").empty());
  EXPECT_TRUE(g_journal.empty()) << "asked to go in its creation, it got its first-frame call";
}

// One frame: load, first-frame calls, physics steps (callbacks, world step, contacts), frame ticks,
// time waits, destruction, render, end-of-frame waits.
TEST(Runtime, FrameOrder) {
  Json pad = Obj("Pad", "", Json::array({Comp("BoxShape", {{"size", {4, 0.2}}}), Comp("Recorder")}));
  Json ball = Obj("Ball", "", Json::array({Comp("Body"), Comp("CircleShape", {{"radius", 0.25}})}));
  // The pad is centred on 0 and 0.2 high, so its top is at 0.1; adding the radius 0.25 gives 0.35.
  // The two touch at once, which puts the contact in the first frame's journal.
  ball["position"] = Json::array({0, 0.35, 0});  // resting on the pad from the start
  auto h = Scenes({SceneOf("Order", Json::array({pad, ball, Obj("Owner", "", Json::array({Comp("TaskOwner")}))}))});
  g_journal.clear();
  h->rt().render = [] { g_journal.push_back("render"); };
  h->Load(0);
  h->Frames(1);
  EXPECT_EQ(g_journal, (std::vector<std::string>{"Pad:create", "Pad:start", "Pad:physics", "Pad:contact Ball", "Pad:tick",
                                                "render"}));
  g_journal.clear();
  auto* owner = h->Get<TaskOwner>("Owner");
  // A wait of zero is over immediately, but the task is still resumed only in the next frame,
  // after the ticks. The other task waits for the same frame's end, after render.
  owner->StartTask(std::make_unique<Steps>("timed", std::vector<Wait>{Wait::For(0)}));
  owner->StartTask(std::make_unique<Steps>("frame end", std::vector<Wait>{Wait::EndOfFrame()}));
  EXPECT_EQ(g_journal.size(), 2u) << "the first step runs inside the start call";
  g_journal.clear();
  Destroy(FindByName("Ball"));
  h->Frames(1);
  // Both resumes read 0.016667 because the clock shows the time of the frames already completed:
  // the first frame ran at 0, this one at 1/60.
  EXPECT_EQ(g_journal, (std::vector<std::string>{"Pad:physics", "Pad:tick", "timed step 1 at 0.016667", "render",
                                                "frame end step 1 at 0.016667"}));
  EXPECT_FALSE(h->Object("Ball").gen);
}

TEST(Runtime, TasksWaitInGameTimeAndEndWithTheirOwner) {
  Json keeper = Obj("Keeper", "", Json::array({Comp("TaskOwner")}));
  auto h = Scenes({SceneOf("One", Json::array({Obj("Owner", "", Json::array({Comp("TaskOwner")})), keeper})),
                   SceneOf("Two", Json::array())});
  h->Load(0);
  h->Frames(1);
  g_journal.clear();
  h->Get<TaskOwner>("Owner")->StartTask(std::make_unique<Steps>("a", std::vector<Wait>{Wait::For(0.5), Wait::For(1)}));
  h->Get<TaskOwner>("Owner")->StartTask(std::make_unique<Steps>("b", std::vector<Wait>{Wait::For(5)}));
  auto cancelled = std::make_unique<Steps>("c", std::vector<Wait>{Wait::For(0.1)});
  // Taken before the move, since StartTask takes over the pointer and the test still needs a way
  // to cancel the task.
  Task* c = cancelled.get();
  h->Get<TaskOwner>("Owner")->StartTask(std::move(cancelled));
  // Step 0 has already run inside StartTask and stays in the journal. Step 1, due at 0.116667,
  // must not appear.
  c->Cancel();
  KeepAcrossLoads(FindByName("Keeper"));
  h->Get<TaskOwner>("Keeper")->StartTask(std::make_unique<Steps>("kept", std::vector<Wait>{Wait::For(2)}));
  // Task a steps at 0.016667 + 0.5 = 0.516667 and one second later at 1.516667. Stopping at 1.6 is
  // past that but before 2.016667, when the kept task is due.
  h->RunUntil(1.6);
  EXPECT_EQ(g_journal, (std::vector<std::string>{"a step 0 at 0.016667", "b step 0 at 0.016667", "c step 0 at 0.016667",
                                                "kept step 0 at 0.016667", "a step 1 at 0.516667",
                                                "a step 2 at 1.516667"}));
  // The two are b and the kept one: a has used up its waits and c was cancelled.
  EXPECT_EQ(h->rt().PendingTasks(), 2u);
  // Destroying the owner ends its pending task; a load ends every task but those of survivors.
  Destroy(FindByName("Owner"));
  h->Frames(1);
  EXPECT_EQ(h->rt().PendingTasks(), 1u);
  h->Load(1);
  // Six seconds is past 5.016667, when b would have stepped, so the kept task's entry being last
  // shows that b ended with its owner.
  h->RunUntil(6);
  EXPECT_EQ(g_journal.back(), "kept step 1 at 2.016667");
  EXPECT_EQ(h->rt().PendingTasks(), 0u);
}

// A task started while another resumes waits for a later frame, even when its wait is already over.
TEST(Runtime, ATaskStartedByAResumingTaskRunsInALaterFrame) {
  auto h = Scenes({SceneOf("One", Json::array({Obj("Owner", "", Json::array({Comp("TaskOwner")}))}))});
  h->Load(0);
  h->Frames(1);
  g_journal.clear();
  auto* owner = h->Get<TaskOwner>("Owner");
  owner->StartTask(std::make_unique<Spawner>(*owner));
  h->RunUntil(1);
  // The spawned task's zero wait is over at 0.516667, but its step 1 comes one frame of 1/60
  // later, at 0.533333.
  EXPECT_EQ(g_journal, (std::vector<std::string>{"spawner at 0.516667", "spawned step 0 at 0.516667",
                                                "spawned step 1 at 0.533333"}));
}

// Keeping a child keeps the whole tree from its root: a child cannot outlive the parent it hangs from.
TEST(Runtime, KeepingAChildAcrossLoadsKeepsItsRoot) {
  Json root = Obj("Root");
  root["children"] = Json::array({Obj("Middle")});
  root["children"][0]["children"] = Json::array({Obj("Leaf")});
  auto h = Scenes({SceneOf("One", Json::array({root, Obj("Other")})), SceneOf("Two", Json::array())});
  h->Load(0);
  h->Frames(1);
  // Only the deepest object is named, so Root and Middle can survive the load only by way of it.
  // Other has no tie to that tree and must go.
  KeepAcrossLoads(FindByName("Leaf"));
  h->Load(1);
  h->Frames(1);
  for (const char* kept : {"Root", "Middle", "Leaf"}) EXPECT_TRUE(h->Object(kept).gen != 0) << kept;
  EXPECT_FALSE(h->Object("Other").gen);
}

struct Sampler : Component {
  static constexpr std::string_view kKind = "Sampler";
  // Both fields start at 0, so the test also fails if either callback is not reached. Several
  // physics steps in a frame overwrite each other with the same fixed step.
  void OnPhysicsStep() override { physics = clock::StepDuration(); }
  void OnFrameTick() override { frame = clock::StepDuration(); }
  float physics = 0, frame = 0;
};

TEST(Runtime, ClockCountsFromTheStartAndStepDurationIsThePhysicsStepInsideIt) {
  auto h = Scenes({SceneOf("A", Json::array({Obj("S", "", Json::array({Comp("Sampler")}))})), SceneOf("B", Json::array())});
  h->rt().Types().Add<Sampler>();
  h->Load(0);
  h->rt().Frame(0.05);
  EXPECT_FLOAT_EQ(h->Get<Sampler>("S")->physics, float(engine::Runtime::kPhysicsStep));
  EXPECT_FLOAT_EQ(h->Get<Sampler>("S")->frame, 0.05f);
  h->Load(1);
  // 600 frames of 1/60 add 10 seconds to the 0.05 already on the clock.
  h->Frames(600);
  EXPECT_NEAR(clock::GameTime(), 0.05 + 10.0, 1e-9) << "a load does not restart the clock";
}

TEST(Runtime, IndexOutsideTheRosterIsAnErrorAndTheSceneStays) {
  auto h = Scenes({SceneOf("Only", Json::array({Obj("Thing")}))});
  h->Load(0);
  h->Frames(1);
  // The roster has one scene, so 0 is its only index. These try just below it, just past it and
  // well past it.
  for (int index : {-1, 1, 7}) {
    h->Load(index);
    h->Frames(1);
    EXPECT_EQ(h->Texts("error").back(),
              "scene load: build index " + std::to_string(index) + " is not in the roster (0 to 0); the current scene stays");
    EXPECT_EQ(h->rt().ActiveIndex(), 0);
    EXPECT_EQ(h->rt().ActiveName(), "Only");
    EXPECT_TRUE(h->Object("Thing").gen != 0);
  }
  // Past the end a closing scene may stand in; a negative index stays an error.
  TempDir dir;
  std::string closing = dir.Write("closing.json", SceneOf("The End", Json::array()).dump());
  // The hook gives the path of the scene to load instead. It captures the path by reference, so
  // that string and the temporary directory must last until the frames below have run.
  h->rt().pastRoster = [&](int) { return closing; };
  h->Load(-2);
  h->Frames(1);
  EXPECT_EQ(h->rt().ActiveName(), "Only");
  h->Load(3);
  h->Frames(1);
  EXPECT_EQ(h->rt().ActiveName(), "The End");
  // The closing scene keeps the index that was asked for, although the roster has no entry 3.
  EXPECT_EQ(h->rt().ActiveIndex(), 3);
}

TEST(Runtime, LastLoadAskedForInAFrameWins) {
  auto h = Scenes({SceneOf("Zero", Json::array()), SceneOf("One", Json::array()), SceneOf("Two", Json::array())});
  h->Load(0);
  h->Frames(1);
  scenes::Load(1);
  scenes::Load(2);
  EXPECT_EQ(scenes::ActiveIndex(), 0) << "a load takes effect at the next frame";
  h->Frames(1);
  EXPECT_EQ(scenes::ActiveIndex(), 2);
  // One event is for scene 0 and one for scene 2. A third would mean that the replaced request for
  // scene 1 was carried out too.
  EXPECT_EQ(h->Events("scene").size(), 2u);
}

}  // namespace vx::test
