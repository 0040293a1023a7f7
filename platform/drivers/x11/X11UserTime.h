// The server time of the user's last action (a key or button pressed or
// let go), as a window manager with focus-stealing prevention (KWin)
// weighs it: a window the program shows or activates in answer to that
// action carries it (_NET_WM_USER_TIME, the activation request's time), and
// a window the user works in says when it last did (_NET_WM_USER_TIME), so
// another program's request cannot take the keyboard from under the user.
#pragma once

#include <X11/Xlib.h>

namespace hkx11 {

class TUserTime {
 public:
  explicit TUserTime(Display* d);
  // The time of a user's key or button event; false for any other event.
  static bool OfInput(const XEvent& ev, Time* time);
  // An input event delivered to us: the latest user action from now on.
  void Note(Time time) { FLast = time; }
  // 0 (CurrentTime) until the user has done anything.
  Time Last() const { return FLast; }
  // Tells the window manager the window's last user action was the
  // latest one (or says it comes from none when `none`, as a window shown
  // without activation does); left unsaid before any action.
  void Mark(Window w, bool none = false);
  // Asks the window manager to activate `w` for the latest user action;
  // `current` is the window of ours that has the focus, or 0.
  void RequestActivation(Window root, Window w, Window current);

 private:
  Display* D;
  Atom FUserTime, FActive;
  Time FLast = CurrentTime;
};

}  // namespace hkx11
