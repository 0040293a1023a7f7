// Whether a click has reached the program: a window manager that holds the
// pointer on a press (to focus the window first) lets it through later,
// while keys typed meanwhile go straight to the window and overtake it.
#pragma once

#include <X11/Xlib.h>

namespace hktest {

// Nobody holds the pointer: a grab of our own is granted (and let go at once).
inline bool PointerFree(Display* d) {
  const int got = XGrabPointer(d, DefaultRootWindow(d), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (got == GrabSuccess) XUngrabPointer(d, CurrentTime);
  XSync(d, False);
  return got == GrabSuccess;
}

}  // namespace hktest
