// Compiled with only the game's include roots: the engine must not be found.
#include "engine/Runtime.h"
