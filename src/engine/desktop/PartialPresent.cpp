/*
 * Finds GLX's functions at run time and keeps the current context's display and drawable, which
 * later rectangle copies use; until Open succeeds, presenting does nothing.
 */
#include "engine/desktop/PartialPresent.h"

#include <dlfcn.h>

#include <cstring>

namespace vx::desktop {

bool PartialPresent::Open() {
  // Cleared first, so a failed second Open leaves Ready false instead of keeping the earlier
  // function.
  copy_ = nullptr;
  // Found in what SDL already loaded: a context made through EGL has no GLX current, and then
  // frames are swapped whole.
  auto find = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
  auto current = reinterpret_cast<void* (*)()>(find("glXGetCurrentContext"));
  auto display = reinterpret_cast<void* (*)()>(find("glXGetCurrentDisplay"));
  auto drawable = reinterpret_cast<unsigned long (*)()>(find("glXGetCurrentDrawable"));
  auto extensions = reinterpret_cast<const char* (*)(void*, int)>(find("glXQueryExtensionsString"));
  auto screen = reinterpret_cast<int (*)(void*)>(find("XDefaultScreen"));
  auto address = reinterpret_cast<void* (*)(const unsigned char*)>(find("glXGetProcAddressARB"));
  // The call to `current` comes last, once the null checks before it have passed.
  if (!current || !display || !drawable || !extensions || !screen || !address || !current()) return false;
  display_ = display();
  drawable_ = drawable();
  const char* list = display_ ? extensions(display_, screen(display_)) : nullptr;
  if (!drawable_ || !list || !std::strstr(list, "GLX_MESA_copy_sub_buffer")) return false;
  // The extension list is checked first because glXGetProcAddressARB may return a non-null pointer
  // even for a function the driver does not support.
  copy_ = reinterpret_cast<Copy>(address(reinterpret_cast<const unsigned char*>("glXCopySubBufferMESA")));
  return copy_ != nullptr;
}

void PartialPresent::Present(int x, int y, int w, int h) const {
  // Uses the drawable seen by Open, so another window needs Open again.
  if (copy_ && w > 0 && h > 0) copy_(display_, drawable_, x, y, w, h);
}

}  // namespace vx::desktop
