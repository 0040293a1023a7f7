// Who owns one of a screen's manager selections (a window manager's
// WM_S<n>, a compositor's _NET_WM_CM_S<n>), followed through XFixes where
// the server has it, so asking costs no round trip.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace hkx11 {

class TSelectionOwner {
 public:
  // `prefix` and the screen's number name the selection ("WM_S" gives WM_S0).
  TSelectionOwner(Display* d, int screen, const std::string& prefix);
  // Whether someone owns it, as the latest news told; without XFixes no
  // news comes, and the server is asked each time.
  bool Owned();
  // Asks the server again.
  bool Refresh();
  // True when the event was news of this selection.
  bool Handle(const XEvent& ev);
  // Takes the news of this selection waiting on the connection ahead of
  // the other events; true when any came.
  bool TakeNews();

 private:
  Display* D;
  Atom FSelection;
  int FEventBase = -1;
  bool FOwned = false;
};

}  // namespace hkx11
