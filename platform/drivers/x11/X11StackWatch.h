// What the stacking of kept windows learns from the display besides the
// order of the root's children: which of them are window managers' frames
// (a child of the root holding a client with WM_STATE, override-redirect
// or not), and which window the user has just raised, by a click on it or
// through the window manager's activation (X11Stacking.h).
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <set>

#include "platform/drivers/x11/X11Stacking.h"

namespace hkx11 {

class TStackWatch {
 public:
  // `ours` tells our own windows: the user raising one is no news.
  TStackWatch(Display* d, Window root, TRootStack& stack, TCoverBackoff& backoff, std::function<bool(Window)> ours);
  // Reads the root's children and finds the frames among those not looked
  // into yet.
  void Load();
  // Follows an event; true when it was for the watch alone (the root's
  // substructure, a press seen through XInput).
  bool Follow(const XEvent& ev);
  // Whether a window may have come over a kept one since the last call.
  bool TakeChanged();

 private:
  // `client` left the root for `parent`: the root's child holding `parent`
  // is a frame once the client has WM_STATE, now or when it comes.
  void Reparented(Window client, Window parent);
  void Managed(Window frame, Window client);
  void Forget(Window x);
  bool HasWmState(Window x);
  // The client with WM_STATE inside `x`, a few levels down; 0 when none.
  Window ClientInside(Window x, int depth);
  // The child of the root that holds `x`; 0 when it is gone.
  Window TopOf(Window x);
  void UserRaised(Window x);

  Display* FD;
  Window FRoot;
  TRootStack& FStack;
  TCoverBackoff& FBackoff;
  std::function<bool(Window)> FOurs;
  Atom FWmState, FNetActive;
  int FXiOpcode = -1;
  bool FChanged = false;
  // Override-redirect children of the root already looked into.
  std::set<Window> FSearched;
  // Clients reparented whose WM_STATE is still to come, and where they went.
  std::map<Window, Window> FWaiting;
  // The event masks of ours they had before we asked for their properties.
  std::map<Window, long> FMasks;
};

}  // namespace hkx11
