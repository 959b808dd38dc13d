#pragma once
// The level maker: turns a request (a level of the endless run, or a date's daily level) into a
// proved scene text, trying candidate seeds in order until one passes its proof. On a worker thread
// where there is one (the desktop); else in slices of frames that the frame loop hands it, so a
// frame is never blocked (the web page, and the headless runner, where slices keep a run repeatable).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Session.h"
#include "engine/endless/Generator.h"
#include "engine/endless/Prover.h"

namespace vx::engine::endless {

struct MakerStatus {
  bool ready = false, failed = false;
  int tried = 0;      // candidates thrown away
  uint32_t seed = 0;  // the proved one, once ready
  uint32_t mark = 0;  // and its level's fingerprint (Mark)
  /// Frames simulated by the proofs of every candidate so far: the same on every build only where
  /// the builds' physics agree bit for bit, so a trace shows whether they did.
  long frames = 0;
  std::string what;   // the last verdict, or the error that stopped the maker
};

/// A level's fingerprint as the settings store keeps it (31 bits): of what its proof depends on,
/// the level itself with its look, not the play screens, label or camera around it, so an update
/// that only changes those does not make a returning player wait for a new proof.
uint32_t Mark(const LevelPlan& plan, const Parts& parts);

class LevelMaker {
 public:
  struct Request {
    bool daily = false;
    int level = 1;
    uint32_t provedSeed = 0;
    std::string date;
    /// The fingerprint of the level proved with that seed: a level made otherwise since (a newer
    /// generator, other parts) is proved afresh.
    uint32_t provedMark = 0;
  };
  /// The work a request may cost before it gives up (candidates and simulated frames).
  struct Budget {
    int candidates = 40;
    long frames = 20000000;
  };

  LevelMaker(GameSetup game, std::string partsPath, bool threaded);
  ~LevelMaker();
  LevelMaker(const LevelMaker&) = delete;
  LevelMaker& operator=(const LevelMaker&) = delete;

  /// Replaces the current request (an unfinished one is dropped).
  void Ask(const Request& request);
  /// The last request (for the thread that asks; the worker copies it under the lock).
  const Request& Asked() const { return asked_; }
  MakerStatus Status();
  /// The proved level's scene text; empty while it is not ready.
  std::string Scene();
  /// Without a thread: carries the work on by about `frames` simulated frames.
  void Pump(long frames);

  Budget budget;
  ProofRules rules;

 private:
  struct Job;
  /// Advances the job; true when it is finished (ready or failed).
  bool Advance(Job& job, long frames);
  void Publish(const Job& job);
  void Loop();

  GameSetup game_;
  std::string partsPath_;
  Request asked_;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t generation_ = 0;  // of the last request, under the mutex
  MakerStatus status_;
  std::string scene_;
  bool quit_ = false;
  std::unique_ptr<Job> inline_;
  std::thread worker_;
};

}  // namespace vx::engine::endless
