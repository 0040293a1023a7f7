/*
 * Reads what a window manager has set on a window, sends it _NET_WM_STATE requests, and tracks
 * whether a request's answer is still due. ReadWmState fills a TWmState from WM_STATE and
 * _NET_WM_STATE. After RequestNetState, TWmAsk::Ask records the request's serial and a five-second
 * deadline. Settled, fed each later reading, ends the wait, and so does Lapse, fed the clock.
 * ConfigureQueued tells whether newer ConfigureNotify news still waits in the queue.
 */
#include "platform/drivers/x11/X11WmState.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string>

namespace hkx11 {

TWmStateAtoms::TWmStateAtoms(Display* d)
    : NetState(XInternAtom(d, "_NET_WM_STATE", False)),
      MaxHorz(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
      MaxVert(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
      Fullscreen(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)),
      Hidden(XInternAtom(d, "_NET_WM_STATE_HIDDEN", False)),
      WmState(XInternAtom(d, "WM_STATE", False)) {}

bool TWmState::Iconic() const { return Icccm == IconicState || Hidden; }
bool TWmState::Managed() const { return Icccm == NormalState || Icccm == IconicState; }

TWmState ReadWmState(Display* d, Window w, const TWmStateAtoms& atoms) {
  TWmState state;
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // Two longs are asked for, but only the first (the state) is kept; Icccm stays -1 when the
  // property is missing, empty or not 32-bit.
  if (XGetWindowProperty(d, w, atoms.WmState, 0, 2, False, atoms.WmState, &type, &format, &n, &after, &data) ==
          Success &&
      data != nullptr && format == 32 && n >= 1)
    state.Icccm = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  data = nullptr;
  n = 0;
  // At most 64 atoms are read, so any longer list is cut there; format-32 data comes back from
  // Xlib as longs, the size of Atom.
  if (XGetWindowProperty(d, w, atoms.NetState, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const Atom* list = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) {
      state.MaxHorz = state.MaxHorz || list[i] == atoms.MaxHorz;
      state.MaxVert = state.MaxVert || list[i] == atoms.MaxVert;
      state.Fullscreen = state.Fullscreen || list[i] == atoms.Fullscreen;
      state.Hidden = state.Hidden || list[i] == atoms.Hidden;
    }
  }
  if (data) XFree(data);
  return state;
}

void TWmAsk::Ask(bool on, unsigned long serial) {
  FWant = on ? 1 : 0;
  FSerial = serial;
  FUntil = TClock::now() + std::chrono::seconds(5);
}

bool TWmAsk::Settled(bool on, unsigned long serial) {
  // Any of three things ends the wait: the state read is the one asked, the news is of the
  // request's serial or later, or the five seconds are up. Serial 0 can end it only the first or
  // third way. For example, if on was asked at serial 40, news of serial 38 that says off keeps it
  // waiting.
  if (FWant >= 0 && ((FWant == 1) == on || (serial != 0 && serial >= FSerial) || TClock::now() >= FUntil)) FWant = -1;
  return FWant < 0;
}

bool TWmAsk::Lapse(TClock::time_point now) {
  if (FWant < 0 || now < FUntil) return false;
  FWant = -1;
  return true;
}

bool ConfigureQueued(Display* d, Window w) {
  struct TLook {
    Window W;
    bool Found;
  } look{w, false};
  // The predicate takes nothing out of the queue: it only looks.
  auto seen = [](Display*, XEvent* e, XPointer arg) -> Bool {
    auto* l = reinterpret_cast<TLook*>(arg);
    // The window's own news, not the root's copy of it (a child of the root).
    if (e->type == ConfigureNotify && e->xconfigure.event == l->W && e->xconfigure.window == l->W) l->Found = true;
    // Returning False leaves every event in place, so XCheckIfEvent scans the whole queue and
    // returns with no event taken.
    return False;
  };
  XEvent ev;
  XCheckIfEvent(d, &ev, seen, reinterpret_cast<XPointer>(&look));
  return look.Found;
}

void RequestNetState(Display* d, Window root, Window w, Atom netState, bool on, Atom first, Atom second) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = netState;
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;
  e.xclient.data.l[1] = static_cast<long>(first);
  e.xclient.data.l[2] = static_cast<long>(second);
  e.xclient.data.l[3] = 1;  // from an application
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace hkx11
