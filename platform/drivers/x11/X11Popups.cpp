#include "platform/drivers/x11/X11Popups.h"

#include <chrono>
#include <thread>

void MakeOverrideRedirect(Display* d, Window w) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.save_under = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect | CWSaveUnder, &a);
}

bool TX11PopupGrab::Grab(Window w) {
  if (FHolder == w) return true;
  Release();
  constexpr unsigned kPointerEvents =
      ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
  // The press that opened the popup may still be held by another client (a
  // window manager's click-to-focus, a panel): it lets go within moments.
  bool pointer = false, keyboard = false;
  for (int tries = 0; tries < 50 && !(pointer && keyboard); ++tries) {
    if (!pointer)
      pointer = XGrabPointer(D, w, True, kPointerEvents, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
                GrabSuccess;
    if (!keyboard) keyboard = XGrabKeyboard(D, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (!(pointer && keyboard)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FHolder = w;
  XFlush(D);
  return pointer && keyboard;
}

void TX11PopupGrab::Release() {
  if (FHolder == 0) return;
  XUngrabPointer(D, CurrentTime);
  XUngrabKeyboard(D, CurrentTime);
  XFlush(D);
  FHolder = 0;
}
