/*
 * Tries a request's candidate plans in order: each is generated as scene text and run through a
 * Prover, then offered if proved or counted and dropped if not. Ask replaces the request and
 * raises the generation. Advance works on a Job without taking the lock, and Publish copies its
 * outcome under the lock only while the generation still matches. Either the worker's Loop or the
 * caller's Pump drives Advance, never both in one maker.
 */
#include "engine/endless/Maker.h"

#include "engine/SceneFile.h"
#include "engine/endless/Random.h"

namespace vx::engine::endless {

uint32_t Mark(const LevelPlan& plan, const Parts& parts) {
  // The second member is left empty, so a change there keeps the mark, while look and colours
  // still count.
  Parts bare{parts.look, Json::array(), parts.colors};
  return uint32_t(Fnv1a(Generate(plan, bare)) & 0x7fffffffu);
}

struct LevelMaker::Job {
  uint64_t generation = 0;
  Request request;
  bool partsRead = false;
  Parts parts;
  int candidate = 0;
  bool provedLooked = false;  // the request's proved seed, looked up once
  long frames = 0;
  LevelPlan plan;
  std::string text;
  std::unique_ptr<Prover> prover;
  MakerStatus status;
  bool finished = false;
};

LevelMaker::LevelMaker(GameSetup game, std::string partsPath, bool threaded)
    : game_(std::move(game)), partsPath_(std::move(partsPath)) {
  // Started in the body, once every member that Loop uses has been constructed.
  if (threaded) worker_ = std::thread([this] { Loop(); });
}

LevelMaker::~LevelMaker() {
  {
    // Without the lock, the worker could find quit_ false, miss the notify and then sleep, and the
    // join below would never return.
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void LevelMaker::Ask(const Request& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  asked_ = request;
  ++generation_;
  status_ = {};
  scene_.clear();
  if (!worker_.joinable()) {
    inline_ = std::make_unique<Job>();
    inline_->generation = generation_;
    inline_->request = request;
  }
  wake_.notify_all();
}

MakerStatus LevelMaker::Status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::string LevelMaker::Scene() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_.ready ? scene_ : std::string();
}

void LevelMaker::Publish(const Job& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (job.generation != generation_) return;  // a newer request came meanwhile
  status_ = job.status;
  if (job.status.ready) scene_ = job.text;
}

void LevelMaker::Pump(long frames) {
  if (!inline_ || inline_->finished) return;
  Advance(*inline_, frames);
  Publish(*inline_);
}

bool LevelMaker::Advance(Job& job, long frames) {
  const Request& r = job.request;
  if (!job.partsRead) {
    try {
      job.parts = ReadParts(partsPath_);
      job.partsRead = true;
    } catch (const FileError& e) {
      job.status.failed = true;
      job.status.what = e.what();
      return job.finished = true;
    }
  }
  while (frames > 0) {
    if (!job.prover) {
      // Tested only between candidates, so a proof already under way may run past the frame
      // budget. On giving up, `what` still holds the last candidate's verdict.
      if (job.candidate >= budget.candidates || job.frames >= budget.frames) {
        job.status.failed = true;
        return job.finished = true;
      }
      auto plan = [&](int k) { return r.daily ? DailyPlan(r.date, k) : EndlessPlan(r.level, k); };
      bool provedBefore = false;
      if (r.provedSeed && !job.provedLooked)
        // A candidate's plan is more than its seed (what it holds comes from its place in the
        // list): the level proved before is that candidate's; a seed that is none of them (a
        // stale or edited setting) is proved afresh from the first.
        for (int k = 0; k < budget.candidates && !provedBefore; ++k)
          if (uint32_t(plan(k).seed) == r.provedSeed) job.candidate = k, provedBefore = true;
      // Set even without a match: when the marks differ, the restart from candidate 0 must not
      // look up the same seed again and loop forever.
      job.provedLooked = true;
      job.plan = plan(job.candidate);
      try {
        job.text = Generate(job.plan, job.parts);
      } catch (const FileError& e) {
        job.status.failed = true;
        job.status.what = e.what();
        return job.finished = true;
      }
      if (provedBefore && Mark(job.plan, job.parts) == r.provedMark) {
        // Proved on this device before: offered as it is.
        job.status.ready = true;
        job.status.seed = uint32_t(job.plan.seed);
        job.status.mark = r.provedMark;
        return job.finished = true;
      }
      if (provedBefore) {
        // That candidate is another level now: the level is made as if never proved.
        job.candidate = 0;
        continue;
      }
      ProofRules forThis = rules;
      forThis.shortest = ShortestWin(job.plan.difficulty);
      job.prover = std::make_unique<Prover>(game_, job.text, WinKey(job.plan.mode), forThis, job.plan.seed);
    }
    long before = job.prover->Report().frames;
    long slice = std::min<long>(frames, 4096);
    bool done = job.prover->Work(slice);
    long spent = std::max<long>(job.prover->Report().frames - before, 1);
    // The whole slice is charged even if fewer frames were simulated, since starting runs also
    // uses it up: 16384 frames allow four slices of 4096. The job's own budget counts simulated
    // frames, at least one a slice, so it always moves on.
    frames -= std::max(spent, slice);
    job.frames += spent;
    if (!done) continue;
    const ProofReport& report = job.prover->Report();
    job.status.frames += report.frames;
    if (report.proved) {
      job.status.ready = true;
      job.status.seed = uint32_t(job.plan.seed);
      job.status.mark = Mark(job.plan, job.parts);
      job.prover.reset();
      return job.finished = true;
    }
    ++job.status.tried;
    job.status.what = report.why;
    job.prover.reset();
    ++job.candidate;
  }
  return false;
}

void LevelMaker::Loop() {
  // Equal to the initial generation_, so the worker sleeps until the first Ask. Several requests
  // made while it is busy collapse into the latest.
  uint64_t done = 0;
  while (true) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != done; });
      if (quit_) return;
      job.generation = done = generation_;
      job.request = asked_;
    }
    while (!Advance(job, 1 << 14)) {
      Publish(job);
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_ || generation_ != job.generation) break;
    }
    // Hands out a finished result; after a break for a newer request the generations differ and
    // nothing is written.
    Publish(job);
  }
}

}  // namespace vx::engine::endless
