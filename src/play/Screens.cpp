#include "play/Screens.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "game/Contract.h"
#include "play/Hud.h"
#include "platform/Play.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace vx::play {

namespace {

constexpr std::string_view kSoundKey = "Sound";
constexpr int kMenuIndex = 0;

/// An object that may be missing from a scene: absent rather than an error.
ObjectRef Optional(std::string_view name) {
  ObjectRef o = FindByName(name);
  return o ? o : ObjectRef();
}

void Hide(ObjectRef o) {
  if (o) SetActive(o, false);
}

/// "5. Trapdoor" shows as "Trapdoor" under its number.
std::string Title(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  if (i > 0 && name.compare(i, 2, ". ") == 0) return name.substr(i + 2);
  return name;
}

}  // namespace

void ApplySoundSetting() { sound::SetEnabled(settings::ReadInt(kSoundKey, 1) != 0); }

// ------------------------------------------------------------------------------------ pause

void PauseMenu::OnStart() {
  ApplySoundSetting();
  panel_ = Optional("PausePanel");
  button_ = Optional("PauseButton");
  sound_ = Optional("PauseSound");
  Hide(panel_);
  ShowSound();
}

void PauseMenu::OnFrameTick() {
  // Someone else's pause (a card) answers its own Back.
  if (pause::Active() && !open_) return;
  if (signals::TakeBack()) {
    if (open_) Continue();
    else Open();
  } else if (signals::TakeFocusLost() && !open_) {
    Open();
  }
}

void PauseMenu::Open() {
  if (open_ || pause::Active()) return;
  open_ = true;
  pause::Set(true);
  if (panel_) SetActive(panel_, true);
  Hide(button_);
  ShowSound();
}

void PauseMenu::Continue() {
  if (!open_) return;
  open_ = false;
  pause::Set(false);
  Hide(panel_);
  if (button_) SetActive(button_, true);
}

void PauseMenu::Restart() {
  // The level from its own content; the saved progress is not touched.
  scenes::Load(scenes::ActiveIndex());
}

void PauseMenu::Levels() { roster::OpenLevelSelect(); }

void PauseMenu::Menu() { scenes::Load(kMenuIndex); }

void PauseMenu::ToggleSound() {
  bool on = !sound::Enabled();
  settings::WriteInt(kSoundKey, on ? 1 : 0);
  sound::SetEnabled(on);
  ShowSound();
}

void PauseMenu::ShowSound() {
  if (sound_) ui::SetButton(sound_, sound::Enabled() ? "Sound: on" : "Sound: off", true);
}

// ------------------------------------------------------------------------------------ teaching

void Teaching::OnStart() {
  hint_ = Optional("Hint");
  // Level 1 of the roster teaches turning too: a player past it has turned.
  hintOn_ = hint_ && IsActive(hint_) &&
            (hintSeen.empty() ||
             (settings::ReadInt(hintSeen, 0) == 0 && settings::ReadInt(contract::kLevelKey, contract::kLevelDefault) <= 1));
  if (!hintOn_) Hide(hint_);
  if (ObjectRef hud = Optional("Hud")) hud_ = hud.Get<LevelHud>();
  std::istringstream ids(cards);
  std::string id;
  while (ids >> id) {
    ObjectRef card = Optional("Card " + id);
    if (!card) continue;
    Hide(card);
    if (settings::ReadInt("Card." + id, 0) == 0) queue_.emplace_back(id, card);
  }
  showing_ = 0;
  ShowNext();
  // Both would stand in the band under the puzzle: the cards first.
  if (cardUp_) Hide(hint_);
}

void Teaching::ShowNext() {
  cardUp_ = showing_ < queue_.size();
  if (cardUp_) SetActive(queue_[showing_].second, true);
}

void Teaching::Dismiss() {
  if (!cardUp_) return;
  settings::WriteInt("Card." + queue_[showing_].first, 1);
  Hide(queue_[showing_].second);
  ++showing_;
  ShowNext();
}

void Teaching::OnFrameTick() {
  // The card sits where the word goes, and a reload or the next level is a second away.
  if (cardUp_ && hud_ && hud_->Ended()) {
    Hide(queue_[showing_].second);
    cardUp_ = false;
  }
  // The pause panel stands where the card is: the card steps aside unread and comes back with
  // the level, and Back belongs to the panel meanwhile.
  const bool paused = pause::Active();
  if (cardUp_ && IsActive(queue_[showing_].second) == paused) SetActive(queue_[showing_].second, !paused);
  if (paused) return;
  if (cardUp_ && signals::TakeBack()) Dismiss();
  // The hold zones stay until the player first holds the screen.
  if (!hintOn_) return;
  if (cardUp_) {
    Hide(hint_);
  } else if (IsActive(hint_) && pointer::Held(0)) {
    Hide(hint_);
    hintOn_ = false;
    if (!hintSeen.empty()) settings::WriteInt(hintSeen, 1);
  } else if (!IsActive(hint_) && !pointer::Held(0) && !(hud_ && hud_->Ended())) {
    // After the last card, once the tap that dismissed it is over: that tap turned nothing.
    SetActive(hint_, true);
  }
}

// ------------------------------------------------------------------------------------ menu

void MenuExtras::OnStart() {
  ApplySoundSetting();
  prompt_ = Optional("QuitPrompt");
  Hide(prompt_);
}

void MenuExtras::OnFrameTick() {
  if (!signals::TakeBack()) return;
  if (prompt_ && IsActive(prompt_)) {
    Stay();
  } else if (prompt_) {
    SetActive(prompt_, true);
    pause::Set(true);
  } else {
    app::Quit();
  }
}

void MenuExtras::Levels() { roster::OpenLevelSelect(); }
void MenuExtras::Quit() { app::Quit(); }
void MenuExtras::Stay() {
  Hide(prompt_);
  pause::Set(false);
}

void Navigate::OnStart() { ApplySoundSetting(); }
void Navigate::OnFrameTick() {
  if (signals::TakeBack()) Menu();
}
void Navigate::Menu() { scenes::Load(kMenuIndex); }
void Navigate::Levels() { roster::OpenLevelSelect(); }

// ------------------------------------------------------------------------------------ chooser

void LevelSelect::OnStart() {
  ApplySoundSetting();
  levels_ = std::max(roster::Size() - 1, 0);
  progress_ = settings::ReadInt(contract::kLevelKey, contract::kLevelDefault);
  for (int slot = 1;; ++slot) {
    ObjectRef t = Optional("Tile " + std::to_string(slot));
    if (!t) break;
    tiles_.push_back(t);
  }
  previous_ = Optional("PreviousPage");
  next_ = Optional("NextPage");
  pageText_ = Optional("PageText");
  // Open at the page of the level the player is on; one who finished them all starts over at 1.
  if (!tiles_.empty() && progress_ >= 1 && progress_ <= levels_) page = (progress_ - 1) / int(tiles_.size());
  Lay();
}

int LevelSelect::LevelOf(int slot) const {
  int level = page * int(tiles_.size()) + slot;
  return slot >= 1 && level <= levels_ ? level : 0;
}

void LevelSelect::Lay() {
  int pages = tiles_.empty() ? 1 : std::max(1, (levels_ + int(tiles_.size()) - 1) / int(tiles_.size()));
  page = std::clamp(page, 0, pages - 1);
  for (size_t i = 0; i < tiles_.size(); ++i) {
    int level = LevelOf(int(i) + 1);
    SetActive(tiles_[i], level > 0);
    if (level == 0) continue;
    // The first lines stay blank for the number, which the tile's own text shows larger.
    std::string label = "\n\n" + Title(roster::Name(level));
    bool open = IsOpen(level);
    if (!open) {
      label += "\nlocked";
    } else if (int32_t best = BestTimeMs(level); best > 0) {
      label += "\n" + FormatTime(best);
    } else {
      label += "\n";  // a blank last line keeps the name in its row's place
    }
    ui::SetButton(tiles_[i], label, open);
    if (ObjectRef number = FindByName(std::string(tiles_[i].Name()) + " Number"))
      if (auto t = number.Get<Text>()) {
        t->SetText(std::to_string(level));
        if (open) ui::SetTextColor(number, 1, 1, 1);
        else ui::SetTextColor(number, 0.72f, 0.7f, 0.8f);
      }
  }
  if (previous_) SetActive(previous_, page > 0);
  if (next_) SetActive(next_, page + 1 < pages);
  if (pageText_)
    if (auto t = pageText_.Get<Text>())
      t->SetText(pages > 1 ? "Page " + std::to_string(page + 1) + " of " + std::to_string(pages) : "");
}

void LevelSelect::NextPage() {
  ++page;
  Lay();
}

void LevelSelect::PreviousPage() {
  --page;
  Lay();
}

void LevelSelect::Choose(int slot) {
  int level = LevelOf(slot);
  // From here the level flow runs as from the menu: a win advances "Level" by one as always.
  if (IsOpen(level)) scenes::Load(level);
}

void LevelTile::Choose() {
  ObjectRef chooser = FindByName("LevelSelect");
  chooser.Get<LevelSelect>()->Choose(slot);
}

}  // namespace vx::play
