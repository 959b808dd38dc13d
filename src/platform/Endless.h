#pragma once
// Generated levels: what the game may ask of the engine's level maker. A level is made from a seed
// and proved (a search wins it, a simulated person wins it, idling does not) before it is offered;
// the proof runs beside the game, never blocking a frame.
#include <cstdint>
#include <string>

namespace vx::endless {

enum class Mode : uint8_t { Endless, Daily };

/// Starts making a level: level `level` of the endless run, or today's daily level (UTC date).
/// `provedSeed`, when not 0, is a seed this game proved for that level before, and `provedMark` that
/// level's fingerprint: it is used as it is while the seed still makes that level.
/// A new request replaces an unfinished one.
void Prepare(Mode mode, int32_t level, int32_t provedSeed, int32_t provedMark);

struct Status {
  bool ready = false;   // proved and waiting to be played
  bool failed = false;  // no candidate passed within the budget
  int32_t tried = 0;    // candidates thrown away so far
  int32_t seed = 0;     // the proved seed, once ready
  int32_t mark = 0;     // and its level's fingerprint
  std::string what;     // the last candidate's verdict, for the waiting screen
};
Status Current();

/// Loads the prepared level from the next frame on; false (nothing happens) while it is not ready.
bool Play();
/// Loads the waiting screen (the "endless.json" scene beside the roster) from the next frame on.
void OpenLobby();
/// The mode of the last request.
Mode RequestedMode();
int32_t RequestedLevel();

/// Today's date in UTC as "YYYY-MM-DD" (a fixed date in a headless run, so a run repeats).
std::string Today();

}  // namespace vx::endless
