#pragma once
// Where the game's data lives. Nothing here is an absolute path chosen at build time: an installed
// game finds its data from its own place on disk, so a prefix can be moved or installed anywhere.
#include <string>

namespace vx::engine {

/// The asset folder (it holds scenes/): $VEXALUNE_ASSETS; else the installed data folder relative to
/// the program (PREFIX/share/vexalune beside PREFIX/bin); else an `assets` folder beside the program or
/// up to two folders above it, which is how a build tree points at the sources' assets.
/// Empty when none is found.
std::string AssetDir();
/// The scene roster inside AssetDir().
std::string DefaultRoster();
/// The folder with the DejaVu fonts: $VEXALUNE_FONTS; else `fonts` in the installed data folder
/// (links to the system's fonts, or copies); else the system's own font folder.
std::string FontDir();

}  // namespace vx::engine
