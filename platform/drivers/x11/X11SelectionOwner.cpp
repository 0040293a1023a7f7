/*
 * Follows whether one screen's manager selection has an owner. With XFixes the server sends
 * ownership news that Handle and TakeNews turn into FOwned; without it FEventBase stays -1 and
 * Owned asks the server each call.
 */
#include "platform/drivers/x11/X11SelectionOwner.h"

#include <X11/extensions/Xfixes.h>

namespace hkx11 {

TSelectionOwner::TSelectionOwner(Display* d, int screen, const std::string& prefix) : D(d) {
  FSelection = XInternAtom(D, (prefix + std::to_string(screen)).c_str(), False);
  int errorBase = 0;
  // A negative event base marks XFixes as missing, and both Owned and Handle check for it first.
  if (XFixesQueryExtension(D, &FEventBase, &errorBase))
    XFixesSelectSelectionInput(D, RootWindow(D, screen), FSelection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  else
    FEventBase = -1;
  Refresh();
}

bool TSelectionOwner::Owned() {
  if (FEventBase < 0) Refresh();
  return FOwned;
}

bool TSelectionOwner::Refresh() {
  FOwned = XGetSelectionOwner(D, FSelection) != None;
  return FOwned;
}

bool TSelectionOwner::Handle(const XEvent& ev) {
  if (FEventBase < 0 || ev.type != FEventBase + XFixesSelectionNotify) return false;
  const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev);
  if (notify.selection != FSelection) return false;
  // Only a set-owner notice with a real owner counts as owned; a destroyed owner window or a
  // closed client clears it.
  FOwned = notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None;
  return true;
}

bool TSelectionOwner::TakeNews() {
  if (FEventBase < 0) return false;
  // Only this selection's: another's news stays queued for its own reader.
  auto ours = [](Display*, XEvent* ev, XPointer self) -> Bool {
    const auto* owner = reinterpret_cast<const TSelectionOwner*>(self);
    return ev->type == owner->FEventBase + XFixesSelectionNotify &&
           reinterpret_cast<const XFixesSelectionNotifyEvent*>(ev)->selection == owner->FSelection;
  };
  bool any = false;
  XEvent ev;
  while (XCheckIfEvent(D, &ev, ours, reinterpret_cast<XPointer>(this))) any = Handle(ev) || any;
  return any;
}

}  // namespace hkx11
