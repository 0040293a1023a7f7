/*
 * Feeds a TRootStack and a TCoverBackoff from the display's events. Root substructure events go to
 * the stack model first; here they then stir, forget or follow the reparenting of the child they
 * name. A reparented client is watched for WM_STATE, with PropertyChangeMask added for the wait
 * and the earlier mask put back once it comes or the window goes, and then the root's child
 * holding it is made a frame. Button presses seen through XInput 2 and changes of the root's
 * _NET_ACTIVE_WINDOW name the window the user raised. TakeChanged reports and clears the flag set
 * along the way.
 */
#include "platform/drivers/x11/X11StackWatch.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <chrono>
#include <utility>

namespace hkx11 {

TStackWatch::TStackWatch(Display* d, Window root, TRootStack& stack, TCoverBackoff& backoff,
                         std::function<bool(Window)> ours)
    : FD(d), FRoot(root), FStack(stack), FBackoff(backoff), FOurs(std::move(ours)) {
  FWmState = XInternAtom(FD, "WM_STATE", False);
  FNetActive = XInternAtom(FD, "_NET_ACTIVE_WINDOW", False);
  // Every press of a button, whichever client it goes to: the window under
  // the pointer then is one the user raises.
  int event, error, major = 2, minor = 0;
  if (XQueryExtension(FD, "XInputExtension", &FXiOpcode, &event, &error) &&
      XIQueryVersion(FD, &major, &minor) == Success) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(FD, FRoot, &mask, 1);
  } else {
    // XQueryExtension may have written an opcode even though the version query failed; -1 keeps
    // Follow from matching any cookie.
    FXiOpcode = -1;
  }
}

void TStackWatch::Load() {
  FStack.Load(FD, FRoot);
  for (const TRootStack::TChild& c : FStack.Children()) {
    // Only override-redirect children not yet marked as frames are searched, each once:
    // FSearched.insert gives false for a window seen before, so a later Load does not walk the
    // same tree again.
    if (!c.OverrideRedirect || c.Frame || !FSearched.insert(c.Xid).second) continue;
    // Depth 3 reaches the child's children, their children and theirs.
    if (const Window client = ClientInside(c.Xid, 3)) FStack.HoldsClient(c.Xid, client);
  }
}

bool TStackWatch::Follow(const XEvent& ev) {
  if (FStack.Follow(ev)) {
    const Window x = RootChildOf(ev);
    // Mapped, raised (already on top or not), moved: a window left be is
    // not quiet.
    if (ev.type == MapNotify || ev.type == ConfigureNotify || ev.type == CirculateNotify)
      FBackoff.Stirred(x, TCoverBackoff::TClock::now());
    if (ev.type == DestroyNotify) Forget(x);
    // Moved under another window of the tree: possibly a client entering a frame.
    if (ev.type == ReparentNotify && ev.xreparent.parent != FRoot) Reparented(x, ev.xreparent.parent);
    // An unmap or a destroy can only uncover, so it leaves FChanged as it was.
    if (ev.type != UnmapNotify && ev.type != DestroyNotify) FChanged = true;
    return true;
  }
  if (ev.type == GenericEvent && ev.xcookie.extension == FXiOpcode) {
    if (ev.xcookie.evtype == XI_RawButtonPress) {
      Window root, child = 0;
      int rx, ry, wx, wy;
      unsigned mask;
      // The raw event's data is not read; the root's child under the pointer, found by a round
      // trip, is taken as the window pressed on.
      if (XQueryPointer(FD, FRoot, &root, &child, &rx, &ry, &wx, &wy, &mask)) UserRaised(child);
    }
    return true;
  }
  if (ev.type != PropertyNotify) return false;
  const XPropertyEvent& p = ev.xproperty;
  if (p.window == FRoot && p.atom == FNetActive) {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    Window active = 0;
    // Only one window is read; an unset property, a wrong type or a failed read leaves active at
    // 0, and nothing is raised.
    if (XGetWindowProperty(FD, FRoot, FNetActive, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
            Success &&
        data != nullptr && n == 1)
      active = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    // The active window is a client inside its frame; the root's child holding it is the one the
    // stack knows.
    if (active != 0) UserRaised(TopOf(active));
    // False, so the caller still handles the root's property event.
    return false;
  }
  // Only a client waited on from Reparented counts; PropertyNewValue leaves out the property's
  // deletion.
  if (p.atom == FWmState && p.state == PropertyNewValue) {
    auto it = FWaiting.find(p.window);
    if (it != FWaiting.end()) {
      Managed(it->second, p.window);
      FWaiting.erase(it);
    }
  }
  return false;
}

bool TStackWatch::TakeChanged() {
  const bool changed = FChanged;
  FChanged = false;
  return changed;
}

void TStackWatch::Reparented(Window client, Window parent) {
  // `parent` may lie deeper inside the frame; TopOf climbs to the root's child, or gives 0 when
  // `parent` is gone.
  const Window frame = FStack.IndexOf(parent) >= 0 ? parent : TopOf(parent);
  if (frame == 0 || frame == FRoot) return;
  // Asked to tell us of its properties before we look, so nothing falls
  // between; what we already heard from it (a window of ours, a tray icon)
  // we keep hearing.
  XWindowAttributes a;
  if (!XGetWindowAttributes(FD, client, &a)) return;
  if (!(a.your_event_mask & PropertyChangeMask)) {
    XSelectInput(FD, client, a.your_event_mask | PropertyChangeMask);
    // Only a mask we widened is remembered, so only that one is narrowed back later.
    FMasks[client] = a.your_event_mask;
  }
  if (HasWmState(client)) Managed(frame, client);
  else FWaiting[client] = frame;
}

void TStackWatch::Managed(Window frame, Window client) {
  FStack.HoldsClient(frame, client);
  FChanged = true;
  // Its other properties (a title, a user time at each key) are none of ours.
  if (auto it = FMasks.find(client); it != FMasks.end()) {
    XSelectInput(FD, client, it->second);
    FMasks.erase(it);
  }
}

void TStackWatch::Forget(Window x) {
  FBackoff.Forget(x);
  FSearched.erase(x);
  // The wait ends when either the waiting client or the frame it waits on goes.
  for (auto it = FWaiting.begin(); it != FWaiting.end();) {
    if (it->first != x && it->second != x) {
      ++it;
      continue;
    }
    // A client whose frame went may live on: it has our old mask back.
    if (auto mask = FMasks.find(it->first); mask != FMasks.end()) {
      // A destroyed client cannot be selected on, so only a surviving one gets its mask back.
      if (it->first != x) XSelectInput(FD, it->first, mask->second);
      FMasks.erase(mask);
    }
    it = FWaiting.erase(it);
  }
}

bool TStackWatch::HasWmState(Window x) {
  Atom type = None;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  // A length of 0 reads no data: the returned type alone tells whether WM_STATE exists, None when
  // it does not.
  const bool has = XGetWindowProperty(FD, x, FWmState, 0, 0, False, AnyPropertyType, &type, &format, &n, &after,
                                      &data) == Success &&
                   type != None;
  if (data) XFree(data);
  return has;
}

Window TStackWatch::ClientInside(Window x, int depth) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(FD, x, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  // Direct children are all checked before any is descended into, so a client nearer the top wins.
  for (unsigned i = 0; i < n && found == 0; ++i)
    if (HasWmState(children[i])) found = children[i];
  for (unsigned i = 0; i < n && found == 0 && depth > 1; ++i) found = ClientInside(children[i], depth - 1);
  if (children) XFree(children);
  return found;
}

Window TStackWatch::TopOf(Window x) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(FD, x, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    // Stops at the root's child; for the root itself XQueryTree gives parent 0, so the root comes
    // back unchanged.
    if (parent == root || parent == 0) return x;
    x = parent;
  }
}

void TStackWatch::UserRaised(Window x) {
  // The root, our own windows and a pointer query that found no child (0) raise nothing.
  if (x == 0 || x == FRoot || FOurs(x)) return;
  FBackoff.UserRaised(x, TCoverBackoff::TClock::now());
  FChanged = true;
}

}  // namespace hkx11
