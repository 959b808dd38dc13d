#pragma once
// The software rasteriser's shader compiler touches tens of megabytes of its own code while the first
// frame compiles, and little after, and every library touches pages only while it is loaded and set up
// (its symbol and relocation tables, the code that connects to the display and opens the driver).
// Those pages are counted as the process's own for as long as they are mapped, and start-up's peak is
// made of them as much as of its heap. The desktop loop drops them once the context is made (the first
// frame's compiles then bring back only what they run, from the page cache), when the first frame
// gives the compiler back (what linking ran goes before compiling grows) and once the game is up.

namespace vx::desktop {

/// Drops from this process's page tables the pages of every segment of its program and libraries
/// loaded without write access. They are the file's own (text relocations aside), so nothing is lost,
/// even for a library another thread is loading; they come back from the page cache at their next
/// use. Pages ever written (relocated data) stay. Takes 1.5 to 4 ms, so later frames do not pay it.
void DropLibraryPages();

}  // namespace vx::desktop
