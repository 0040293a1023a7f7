/*
 * Keeps the server time of the user's latest key or button event and passes it to the window
 * manager, either as a window's _NET_WM_USER_TIME or inside a _NET_ACTIVE_WINDOW request. The
 * caller gives Note the time that OfInput found, and Mark and RequestActivation then read FLast,
 * which stays CurrentTime (0) until Note has run.
 */
#include "platform/drivers/x11/X11UserTime.h"

#include <X11/Xatom.h>

namespace hkx11 {

TUserTime::TUserTime(Display* d)
    : D(d), FUserTime(XInternAtom(d, "_NET_WM_USER_TIME", False)), FActive(XInternAtom(d, "_NET_ACTIVE_WINDOW", False)) {}

bool TUserTime::OfInput(const XEvent& ev, Time* time) {
  switch (ev.type) {
    case KeyPress:
    case KeyRelease:
      *time = ev.xkey.time;
      return true;
    case ButtonPress:
    case ButtonRelease:
      *time = ev.xbutton.time;
      return true;
    default:
      return false;
  }
}

void TUserTime::Mark(Window w, bool none) {
  if (none) {
    // Xlib takes 32-bit property data as an array of long, so the value is a long even where long
    // is 64 bits.
    long zero = 0;
    XChangeProperty(D, w, FUserTime, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&zero), 1);
  } else if (FLast != CurrentTime) {
    long time = static_cast<long>(FLast);
    XChangeProperty(D, w, FUserTime, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&time), 1);
  } else {
    XDeleteProperty(D, w, FUserTime);
  }
}

void TUserTime::RequestActivation(Window root, Window w, Window current) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = FActive;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // from an application
  e.xclient.data.l[1] = static_cast<long>(FLast);
  e.xclient.data.l[2] = static_cast<long>(current);
  XSendEvent(D, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace hkx11
