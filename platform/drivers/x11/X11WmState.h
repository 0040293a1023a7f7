// What a window manager says of a top-level window it manages: maximised,
// fullscreen or minimised, in _NET_WM_STATE and in ICCCM's WM_STATE; the
// request that asks it for such a state, and the wait for its answer; and
// which of its news of the window's geometry is the latest.
#pragma once

#include <X11/Xlib.h>

#include <chrono>

namespace hkx11 {

struct TWmStateAtoms {
  explicit TWmStateAtoms(Display* d);
  Atom NetState, MaxHorz, MaxVert, Fullscreen, Hidden, WmState;
};

struct TWmState {
  // WM_STATE's state: NormalState, IconicState, WithdrawnState; -1 when
  // the window has none (no window manager looks after it).
  long Icccm = -1;
  bool MaxHorz = false, MaxVert = false, Fullscreen = false, Hidden = false;
  // A fullscreen window fills the screen as a maximised one does, and the
  // program's restore brings it back from either.
  bool Maximized() const { return (MaxHorz && MaxVert) || Fullscreen; }
  bool Iconic() const;
  bool Managed() const;
};

TWmState ReadWmState(Display* d, Window w, const TWmStateAtoms& atoms);

// A state asked of the window manager (on or off) whose answer has not been
// seen: until it is, what the window manager says of the window is older
// news. Its answer is whatever it says in news it made after the request
// reached the server (news of the request's serial or later), even when a
// taskbar has changed it again by the time the program reads it; an answer
// that never comes (a refusal) is waited for a few seconds.
class TWmAsk {
 public:
  using TClock = std::chrono::steady_clock;
  // `serial` is the request's own.
  void Ask(bool on, unsigned long serial);
  // Whether nothing asked is on its way any more, the window manager saying
  // `on` in news of `serial` (0: read with no news).
  bool Settled(bool on, unsigned long serial);
  // Gives up an answer awaited too long; true when it did.
  bool Lapse(TClock::time_point now);
  bool Waiting() const { return FWant >= 0; }
  // Whether `on` is asked and its answer not seen yet.
  bool Asking(bool on) const { return FWant == (on ? 1 : 0); }

 private:
  int FWant = -1;
  unsigned long FSerial = 0;
  TClock::time_point FUntil;
};

// Whether a ConfigureNotify of `w` waits in Xlib's queue: a real one read
// before it is older news, whose place read back now may be a newer one's.
bool ConfigureQueued(Display* d, Window w);

// Asks the window manager to set (or clear) one or two states of a window
// it manages, as a _NET_WM_STATE client message from an application.
void RequestNetState(Display* d, Window root, Window w, Atom netState, bool on, Atom first, Atom second = 0);

}  // namespace hkx11
