// Compiled with only the game's include roots: the platform interfaces are there.
#include "game/Contract.h"
#include "platform/Scene.h"
