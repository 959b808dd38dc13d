// Compiled with only the elements' include roots: the platform interfaces and the elements are there.
#include "elements/Switch.h"
#include "platform/Physics.h"
