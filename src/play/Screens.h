#pragma once
// The screens around the level flow: the pause panel of a level, the first-time teaching, the
// menu's quit question, the level chooser and the way back from the screens outside a level.
#include <cstdint>
#include <string>
#include <vector>

#include "play/Hud.h"
#include "platform/Component.h"
#include "platform/Render.h"

namespace vx::play {

/// The player's sound setting ("Sound", 1 on, 0 off) applied to the game's sound.
void ApplySoundSetting();

/// In a level: the pause button, the panel (Continue, Restart, Levels, Menu, Sound), Escape or
/// Back, and pausing when the window loses focus. Its panel is the object "PausePanel".
class PauseMenu : public Component {
 public:
  static constexpr std::string_view kKind = "PauseMenu";
  void OnStart() override;
  void OnFrameTick() override;  // runs while paused

  void Open();
  void Continue();
  void Restart();
  void Levels();
  void Menu();
  void ToggleSound();

  bool IsOpen() const { return open_; }

 private:
  void ShowSound();
  ObjectRef panel_, button_, sound_;
  bool open_ = false;
};

/// The first-time teaching of a level: the hold-zone hint (object "Hint"), shown until the first
/// touch, and the element cards listed in `cards` (objects "Card <id>"), each shown once in the
/// game's life until a tap (or Back) dismisses it; "Card.<id>" remembers it in the settings. A card
/// does not stop the level: every level starts at rest, and a scripted run keeps its timing. A level
/// that ends under a card puts it aside unread, so the win or loss word shows; it comes back next time.
/// With `hintSeen` (a settings key) the hint is for a player who has never turned: it stays hidden
/// once that key is set or the saved level is past the first, and the first hold sets the key.
class Teaching : public Component {
 public:
  static constexpr std::string_view kKind = "Teaching";
  void OnStart() override;
  void OnFrameTick() override;

  void Dismiss();

  std::string cards;  // card ids in the order they are shown, separated by blanks
  std::string hintSeen;

 private:
  void ShowNext();
  ObjectRef hint_;
  bool hintOn_ = false;  // the hint is still to be followed
  Ref<LevelHud> hud_;
  std::vector<std::pair<std::string, ObjectRef>> queue_;
  size_t showing_ = 0;
  bool cardUp_ = false;
};

/// The front menu's extras: the Levels button, and Escape or Back asking before the game quits
/// (the question is the object "QuitPrompt").
class MenuExtras : public Component {
 public:
  static constexpr std::string_view kKind = "MenuExtras";
  void OnStart() override;
  void OnFrameTick() override;  // runs while paused

  void Levels();
  void Quit();
  void Stay();

 private:
  ObjectRef prompt_;
};

/// Buttons and Back on the screens outside a level (the level chooser, the closing scene).
class Navigate : public Component {
 public:
  static constexpr std::string_view kKind = "Navigate";
  void OnStart() override;
  void OnFrameTick() override;

  void Menu();
  void Levels();
};

/// The level chooser: a page of tiles ("Tile 1", ...), each a level of the roster with its number,
/// name and best time; the levels up to the saved progress are open, later ones locked.
class LevelSelect : public Component {
 public:
  static constexpr std::string_view kKind = "LevelSelect";
  void OnStart() override;

  void NextPage();
  void PreviousPage();
  /// The level a tile shows (0 for a tile left empty on the last page).
  int LevelOf(int slot) const;
  /// Whether that level is open to play.
  bool IsOpen(int level) const { return level >= 1 && level <= progress_; }
  void Choose(int slot);

  int page = 0;

 private:
  void Lay();
  std::vector<ObjectRef> tiles_;
  ObjectRef previous_, next_, pageText_;
  int levels_ = 0, progress_ = 1;
};

/// One tile of the chooser; its button calls Choose.
class LevelTile : public Component {
 public:
  static constexpr std::string_view kKind = "LevelTile";
  void Choose();
  int32_t slot = 0;
};

}  // namespace vx::play
