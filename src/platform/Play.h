#pragma once
// What the play layer around a level may ask of the engine: stopping game time, the system's back
// and focus signals, quitting, showing and hiding objects, buttons and tints, the roster, sounds.
#include <cstdint>
#include <string>
#include <string_view>

#include "Ref.h"

namespace vx {

namespace pause {
/// Stops game time: the clock, physics, frame ticks, timed tasks and effects all wait, so whatever
/// was pending resumes where it stood. Components of types registered to run while paused keep
/// their frame ticks. A scene load ends the pause.
void Set(bool paused);
bool Active();
}  // namespace pause

namespace signals {
/// The system's back request (Escape, a phone's Back key, the browser's back gesture): true once
/// for each request, to the first caller in the frame after it came. A request that nobody takes
/// in that frame quits the game, as a back press does where no screen of ours answers it.
bool TakeBack();
/// True once after the game's window lost the player's attention (focus, a phone call).
bool TakeFocusLost();
}  // namespace signals

namespace app {
/// Ends the game after this frame (the desktop window closes; a phone leaves the activity).
void Quit();
}  // namespace app

/// Shows or hides an object with its children: a hidden object is drawn, found and ticked no more.
void SetActive(ObjectRef object, bool active);
/// The object's own active flag, whether or not it is found (absent handles read false).
bool IsActive(ObjectRef object);

namespace ui {
/// Changes a button on the object: its label, and whether it takes presses (a disabled one is drawn
/// greyed). Raises NullReference when the object carries no button.
void SetButton(ObjectRef object, std::string_view label, bool enabled);
/// The button's face colour, components 0 to 1.
void SetButtonColor(ObjectRef object, float r, float g, float b);
/// The colour of the on-screen text on the object, components 0 to 1.
void SetTextColor(ObjectRef object, float r, float g, float b);
}  // namespace ui

namespace look {
/// Blends the colour of every model on the object and its descendants toward (r, g, b) by `amount`
/// (0 gives back their own colour, 1 the tint alone).
void Tint(ObjectRef object, float r, float g, float b, float amount);
/// Draws the object's body (x, y) metres from where physics has it, which it never moves; (0, 0)
/// draws it where it is again.
void Offset(ObjectRef object, float x, float y);
}  // namespace look

namespace roster {
/// Build indices 0 to Size() - 1: the menu, then the levels in order of play.
int Size();
/// The name a scene of the roster gives itself, or "" when it cannot be read.
std::string Name(int buildIndex);
/// Loads the level chooser, a scene beside the roster but outside its build indices, from the
/// next frame on.
void OpenLevelSelect();
/// Whether the active scene is the level chooser.
bool InLevelSelect();
}  // namespace roster

namespace clock {
/// Seconds since the app started, running on while game time is paused (for animating panels).
double RealTime();
}  // namespace clock

namespace sound {
/// The game's sounds, made at start-up.
enum class Cue : uint8_t { Impact, Chime, Win, Loss, Click, Count };
/// Plays a cue; gain 0 to 1. Silent while sound is off or where there is no audio device.
void Play(Cue cue, float gain = 1.0f);
/// Sound on or off for the whole game (the player's setting is kept by the caller).
void SetEnabled(bool enabled);
bool Enabled();
}  // namespace sound

}  // namespace vx
