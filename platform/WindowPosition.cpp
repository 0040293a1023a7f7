// Showing, moving, sizing, z-order and coordinates.
#include <algorithm>

#include "platform/Driver.h"
#include "platform/Layered.h"
#include "platform/SystemInfo.h"
#include "platform/WindowInternals.h"

namespace hkwin {

// Set while ShowWindow shows a window it is about to activate; any other
// show (SW_SHOWNOACTIVATE, SW_SHOWNA, SetWindowPos) is a quiet one.
thread_local bool gShowActivates = false;
namespace {

// Moves a window in its sibling list; returns whether the order changed.
bool Reorder(const PWindow& w, HWND insertAfter) {
  // The tree lock is held for the whole reorder, so the sibling list and the other windows'
  // topmost flags cannot change while positions are worked out. Each list runs from bottom to top:
  // its end is the top of the stack.
  std::lock_guard<std::recursive_mutex> guard(TreeLock());
  std::vector<HWND>* list;
  PWindow p;
  if (IsTopLevel(*w)) {
    // A message-only window has no place in any stacking order, so nothing changes.
    if (w->MessageOnly) return false;
    list = &TopLevels();
  } else {
    p = Find(w->Parent);
    if (!p) return false;
    list = &p->Children;
  }
  // The copy taken here lets the return value report any change, including moves of owned windows
  // made below.
  std::vector<HWND> before = *list;
  // The window is taken out first, so every insertion point below is found among the other
  // siblings only.
  list->erase(std::remove(list->begin(), list->end(), w->Handle), list->end());
  bool topLevel = IsTopLevel(*w);
  // The topmost flag is set or cleared before the position is chosen, so HWND_NOTOPMOST places the
  // window among the non-topmost ones.
  if (insertAfter == HWND_TOPMOST && topLevel) w->ExStyle |= WS_EX_TOPMOST;
  if (insertAfter == HWND_NOTOPMOST && topLevel) w->ExStyle &= ~WS_EX_TOPMOST;
  auto isTopmost = [](HWND h) {
    PWindow o = Find(h);
    return o && (o->ExStyle & WS_EX_TOPMOST);
  };
  bool topmost = topLevel && (w->ExStyle & WS_EX_TOPMOST);
  // The default is the end of the list, which is the top of the stack.
  auto insertAt = list->end();
  // For HWND_BOTTOM, a topmost window goes just below the first topmost sibling, which makes it
  // the lowest of the topmost band. If it has no topmost sibling, it goes to the end.
  if (insertAfter == HWND_BOTTOM) {
    insertAt = list->begin();
    if (topmost)
      insertAt = std::find_if(list->begin(), list->end(), isTopmost);
  } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    // A non-topmost top-level window goes just below the first topmost sibling. For example, [A,
    // B, T1, T2] with HWND_TOP becomes [A, B, w, T1, T2]. A topmost one stays at the end.
    if (topLevel && !topmost) insertAt = std::find_if(list->begin(), list->end(), isTopmost);
  } else {
    // If insertAfter is not a sibling, the window goes to the top.
    auto it = std::find(list->begin(), list->end(), insertAfter);
    if (it != list->end()) insertAt = it;  // just below insertAfter
  }
  list->insert(insertAt, w->Handle);
  if (topLevel) {
    // What the window owns (its message boxes, its dialogs) stays above it.
    std::vector<HWND> owned;
    // Only windows directly owned by w are collected, and only those in the same list.
    for (HWND h : *list)
      if (PWindow o = Find(h); o && o->Owner == w->Handle) owned.push_back(h);
    // Each owned window is put directly after w, so it lands right above it.
    for (HWND h : owned) {
      list->erase(std::remove(list->begin(), list->end(), h), list->end());
      auto at = std::find(list->begin(), list->end(), w->Handle);
      list->insert(at + 1, h);
    }
  }
  return before != *list;
}

// Asks the window for its size limits and hands them to the driver.
void TellSizeLimits(HWND hwnd) {
  // The screen size is filled in as the default maximum before the window is asked, so a handler
  // that leaves the fields alone means no limit of its own.
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{sw, sh};
  mmi.ptMaxTrackSize = POINT{sw, sh};
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The WM_GETMINMAXINFO handler may have destroyed the window.
  if (!IsWindow(hwnd)) return;
  // A negative minimum becomes 0. A maximum at or beyond the screen becomes 0, which the driver
  // receives as no limit. For example, on a 1920-wide screen a ptMaxTrackSize.x of 800 stays 800,
  // but 1920 becomes 0.
  SIZE minSize{std::max<LONG>(0, mmi.ptMinTrackSize.x), std::max<LONG>(0, mmi.ptMinTrackSize.y)};
  // The screen's size is no limit of the window's own.
  SIZE maxSize{mmi.ptMaxTrackSize.x < sw ? std::max<LONG>(1, mmi.ptMaxTrackSize.x) : 0,
               mmi.ptMaxTrackSize.y < sh ? std::max<LONG>(1, mmi.ptMaxTrackSize.y) : 0};
  // A window with a caption and no sizing border (a dialog, a message box)
  // keeps its size: the window manager is told so, and offers neither a
  // resize nor a maximise that would do nothing.
  if (PWindow w = Find(hwnd); w && (w->Style & WS_CAPTION) == WS_CAPTION && !(w->Style & WS_THICKFRAME) &&
                              !(w->Style & (WS_MAXIMIZE | WS_MINIMIZE))) {
    // For example, a 400×300 dialog gets 400×300 as both its minimum and its maximum. Each side is
    // at least 1.
    minSize = maxSize = SIZE{std::max<LONG>(1, w->Rect.right - w->Rect.left), std::max<LONG>(1, w->Rect.bottom - w->Rect.top)};
  }
  Driver().WindowSizeLimits(hwnd, minSize, maxSize);
}

}  // namespace

// fromDriver is true when the window manager made the change, so the driver is not told of it
// back.
BOOL SetWindowPosInternal(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool fromDriver) {
  PWindow w = Find(hwnd);
  // Foreign windows are not moved from here.
  if (!w || w->Foreign) return FALSE;
  bool top = IsTopLevel(*w);
  WINDOWPOS pos{hwnd, insertAfter, x, y, ClampSize(cx, top), ClampSize(cy, top), flags};
  // The current values are filled in for SWP_NOMOVE and SWP_NOSIZE, so WM_WINDOWPOSCHANGING sees
  // real values and the later comparisons find no change.
  if (flags & SWP_NOMOVE) {
    pos.x = w->Rect.left;
    pos.y = w->Rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = w->Rect.right - w->Rect.left;
    pos.cy = w->Rect.bottom - w->Rect.top;
  }
  if ((flags & SWP_NOSENDCHANGING) == 0) {
    // The handler may rewrite the position, the size and the flags in pos.
    SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!IsWindow(hwnd)) return FALSE;
    // The sizes are clamped again, since the handler may have put out-of-range values in pos.
    pos.cx = ClampSize(pos.cx, top);
    pos.cy = ClampSize(pos.cy, top);
  }
  // From here on the flags are the ones the handler left.
  flags = pos.flags;
  RECT oldRect = w->Rect;
  RECT newRect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  bool moved = (oldRect.left != newRect.left || oldRect.top != newRect.top);
  bool sized = (oldRect.right - oldRect.left != pos.cx || oldRect.bottom - oldRect.top != pos.cy);
  bool zChanged = false;
  if ((flags & SWP_NOZORDER) == 0) zChanged = Reorder(w, pos.hwndInsertAfter);
  bool wasVisible = (w->Style & WS_VISIBLE) != 0;
  bool showChanged = false;
  // Visibility changes only when the flag asks for the opposite of the current state.
  if ((flags & SWP_SHOWWINDOW) && !wasVisible) {
    w->Style |= WS_VISIBLE;
    showChanged = true;
  } else if ((flags & SWP_HIDEWINDOW) && wasVisible) {
    w->Style &= ~WS_VISIBLE;
    showChanged = true;
  }
  bool frame = (flags & SWP_FRAMECHANGED) != 0;
  // If nothing changed, the call returns TRUE without invalidating anything and without sending
  // WM_WINDOWPOSCHANGED.
  if (!moved && !sized && !zChanged && !showChanged && !frame) return TRUE;

  bool topLevel = IsTopLevel(*w);
  // The old area of a visible child is invalidated in its parent before Rect changes, so whatever
  // the child covered gets repainted.
  if (!topLevel && wasVisible && (moved || sized || showChanged || zChanged)) InvalidateParentArea(*w, oldRect);
  w->Rect = newRect;
  if (sized || frame) {
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = newRect;
    // The insets are the distances from the window edges to the client rectangle the handler
    // returns, with negatives clamped to 0. For example, a window of {0,0,200,100} with a client
    // of {4,24,196,96} gets insets {4,24,4,4}.
    SendMessageA(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (!IsWindow(hwnd)) return FALSE;
    RECT c = params.rgrc[0];
    w->Insets = RECT{std::max<LONG>(0, c.left - newRect.left), std::max<LONG>(0, c.top - newRect.top),
                     std::max<LONG>(0, newRect.right - c.right), std::max<LONG>(0, newRect.bottom - c.bottom)};
  }
  // Only a resize of a top-level window's surface needs this; the surface lock keeps drawing out
  // while it resizes.
  if (topLevel && w->Surface && sized) {
    std::lock_guard<std::mutex> guard(w->Surface->Lock);
    // A layered image keeps its pixels until a new one comes.
    ResizeSurface(*w->Surface, pos.cx, pos.cy);
  }
  bool visibleNow = (w->Style & WS_VISIBLE) != 0;
  // A top-level window that only moves is not repainted. A child that moves or changes z-order is
  // repainted.
  if (visibleNow && (flags & SWP_NOREDRAW) == 0 && (sized || showChanged || frame || (!topLevel && (moved || zChanged)))) {
    InvalidateInternal(hwnd, nullptr, true, true);
    w->NcPaint = true;
  }
  // QuietShow is written only on a show made here, and it is true unless ShowWindow marked this
  // show as one that activates.
  if (showChanged && visibleNow) w->QuietShow = !gShowActivates;
  // Message-only windows and changes reported by the driver are not passed back to the driver.
  if (topLevel && !w->MessageOnly && !fromDriver) {
    // The window manager learns the size limits before it shows the window.
    if ((showChanged && visibleNow) || sized || frame) TellSizeLimits(hwnd);
    // TellSizeLimits sends a message, which may have destroyed the window.
    if (!IsWindow(hwnd)) return FALSE;
    if (moved || sized) Driver().WindowMoved(hwnd, w->Rect);
    if (showChanged) Driver().WindowShown(hwnd, visibleNow);
    if (zChanged && visibleNow) Driver().WindowStyleChanged(hwnd);
  }
  // A child that was visible and stays visible has its new area invalidated in the parent as well.
  if (visibleNow && !topLevel && wasVisible == visibleNow) InvalidateParentArea(*w, w->Rect);
  WINDOWPOS changed = pos;
  // The flags in WM_WINDOWPOSCHANGED mark every kind of change that did not happen, whatever flags
  // the caller passed.
  if (!moved) changed.flags |= SWP_NOMOVE;
  if (!sized) changed.flags |= SWP_NOSIZE;
  if (!zChanged) changed.flags |= SWP_NOZORDER;
  SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  return TRUE;
}

// A window restored while it is the active one (a window manager may give
// the focus to a minimised window) gets the keyboard back, which its
// activation while minimised did not give it: where the focus was given
// while it was minimised, else to itself.
void FocusRestoredWindow(HWND hwnd) {
  if (ActiveWindow() != hwnd || GiveWaitingFocus(hwnd)) return;
  HWND focus = FocusWindow();
  // The focus is kept if it already lies inside this window's tree.
  if (focus == nullptr || Root(focus) != hwnd) SetFocus(hwnd);
}

void SetMinimizedFromDriver(HWND hwnd, bool minimized) {
  PWindow w = Find(hwnd);
  if (!w) return;
  bool is = (w->Style & WS_MINIMIZE) != 0;
  // Repeated reports of the same state do nothing.
  if (is == minimized) return;
  if (minimized) {
    // As a minimise of the program's own: a restore brings back what it left.
    w->MinimizedFromMaximized = (w->Style & WS_MAXIMIZE) != 0;
    // The restore rectangle is saved only when the window is not maximised, so a window minimised
    // from maximised keeps the rectangle it had before it was maximised.
    if (!w->MinimizedFromMaximized) w->RestoreRect = w->Rect;
    w->Style |= WS_MINIMIZE;
    SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    // The window loses activation when the window manager minimises it.
    if (ActiveWindow() == hwnd) ActivateInternal(nullptr, WA_INACTIVE, true);
  } else {
    w->Style &= ~WS_MINIMIZE;
    RECT r = w->Rect;
    // WM_SIZE carries the width and height truncated to 16 bits each.
    SendMessageA(hwnd, WM_SIZE, (w->Style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top)));
    InvalidateInternal(hwnd, nullptr, true, true);
    if (IsWindow(hwnd)) FocusRestoredWindow(hwnd);
  }
}

void SetMaximizedFromDriver(HWND hwnd, bool maximized, const RECT& normal) {
  PWindow w = Find(hwnd);
  // Nothing happens for a foreign window or when the reported state is already the current one.
  if (!w || w->Foreign || ((w->Style & WS_MAXIMIZE) != 0) == maximized) return;
  if (maximized) {
    // A minimised window keeps the place it had before it was minimised.
    if ((w->Style & WS_MINIMIZE) == 0) w->RestoreRect = normal.right > normal.left ? normal : w->Rect;
    // Maximising while minimised is remembered, so a later SW_RESTORE brings the window back
    // maximised.
    w->MinimizedFromMaximized = (w->Style & WS_MINIMIZE) != 0;
    w->Style |= WS_MAXIMIZE;
  } else {
    w->Style &= ~WS_MAXIMIZE;
    w->MinimizedFromMaximized = false;
  }
  // The size comes from the window manager; the program hears of the state.
  SetWindowPosInternal(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED, true);
}

}  // namespace hkwin

using namespace hkwin;

namespace {

// Activates the next visible top-level window when the active one goes.
void ActivateNext(HWND leaving) {
  // Only the leaving active window hands activation on.
  if (ActiveWindow() != leaving) return;
  HWND next = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    // The top-level list is walked from its end, so the highest window in the stack that qualifies
    // wins.
    for (auto it = TopLevels().rbegin(); it != TopLevels().rend(); ++it) {
      PWindow o = Find(*it);
      if (*it != leaving && o && (o->Style & WS_VISIBLE) && !(o->Style & (WS_MINIMIZE | WS_DISABLED)) &&
          !(o->ExStyle & WS_EX_NOACTIVATE) && o->ThreadId == GetCurrentThreadId()) {
        next = *it;
        break;
      }
    }
  }
  // If no window qualifies, next stays null and activation goes to no window.
  ActivateInternal(next, WA_ACTIVE, false);
}

void ShowPlain(HWND hwnd, const PWindow& w, bool show, bool activate) {
  bool visible = (w->Style & WS_VISIBLE) != 0;
  if (show && !visible) {
    // WM_SHOWWINDOW is sent before the window becomes visible, and its handler may destroy the
    // window.
    SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!IsWindow(hwnd)) return;
    // A top-level window comes up on top even when it does not take the
    // keyboard (a card appearing on its timer).
    UINT f = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Only top-level windows are raised when shown; children keep their place.
    if (!IsTopLevel(*w)) f |= SWP_NOZORDER;
    // The old value is saved and put back because SetWindowPos sends messages whose handlers may
    // show other windows.
    bool was = gShowActivates;
    gShowActivates = activate && !w->MessageOnly && (w->Style & WS_MINIMIZE) == 0;
    // The public SetWindowPos is used, so the driver hears of the show.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, f);
    gShowActivates = was;
  }
  // Activation comes after the show, and it never applies to a child, a message-only window or a
  // minimised one.
  if (show && activate && IsTopLevel(*w) && !w->MessageOnly && (w->Style & WS_MINIMIZE) == 0)
    ActivateInternal(hwnd, WA_ACTIVE, false);
}

}  // namespace

// Most commands return whether the window was visible before; SW_HIDE returns whether it did
// anything.
BOOL ShowWindow(HWND hwnd, int cmd) {
  PWindow w = Find(hwnd);
  if (!w || w->Foreign) return FALSE;
  bool wasVisible = (w->Style & WS_VISIBLE) != 0;
  bool topLevel = IsTopLevel(*w);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  switch (cmd) {
    case SW_HIDE: {
      if (!wasVisible) return FALSE;
      SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
      // If WM_SHOWWINDOW destroyed the window, the call still reports the hide as done.
      if (!IsWindow(hwnd)) return TRUE;
      // The focus is read before hiding.
      HWND focus = FocusWindow();
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (topLevel) {
        // A hidden top-level window passes activation on. A hidden child drops the focus if the
        // focus is in its subtree.
        ActivateNext(hwnd);
      } else if (focus == hwnd || IsChild(hwnd, focus)) {
        SetFocus(nullptr);
      }
      return TRUE;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      // A child cannot be minimised; it is only shown, without activation.
      if (!topLevel) {
        ShowPlain(hwnd, w, true, false);
        return wasVisible;
      }
      if ((w->Style & WS_MINIMIZE) == 0) {
        if (!wasVisible) ShowPlain(hwnd, w, true, false);
        if (!IsWindow(hwnd)) return wasVisible;
        // A window manager's answer minimises it (a tiling one never does):
        // until then it keeps the keyboard, and what is typed reaches it.
        // A restore asked before that answer leaves the window as the
        // window manager makes of both requests.
        if (!w->MessageOnly && Driver().WindowMinimized(hwnd, true)) return wasVisible;
        // If the window is message-only or the driver declines, the minimise is done locally right
        // away.
        w->MinimizedFromMaximized = (w->Style & WS_MAXIMIZE) != 0;
        if (!w->MinimizedFromMaximized) w->RestoreRect = w->Rect;
        w->Style |= WS_MINIMIZE;
        SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        if (IsWindow(hwnd)) ActivateNext(hwnd);
      }
      return wasVisible;
    }
    case SW_MAXIMIZE: {
      if (!topLevel) {
        ShowPlain(hwnd, w, true, true);
        return wasVisible;
      }
      // The window leaves the minimised state and the window manager is told before it maximises.
      bool wasMin = (w->Style & WS_MINIMIZE) != 0;
      if (wasMin) {
        w->Style &= ~WS_MINIMIZE;
        if (!w->MessageOnly) Driver().WindowMinimized(hwnd, false);
      }
      if ((w->Style & WS_MAXIMIZE) == 0) {
        // A window coming back from minimised keeps the restore rectangle it already had.
        if (!wasMin) w->RestoreRect = w->Rect;
        w->Style |= WS_MAXIMIZE;
        // The work area: out of the panels' way. A window manager that
        // maximises the window gives it that place and says so, so the
        // display is not asked for it.
        RECT work{0, 0, sw, sh};
        // If the work area cannot be read, the whole screen stays as the default.
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // When the driver accepts the maximise, the move is made as though the driver reported it,
        // so the driver is not told of a move it will make itself. Otherwise SetWindowPos moves
        // the window and reports it.
        if (!w->MessageOnly && Driver().WindowMaximized(hwnd, true)) {
          SetWindowPosInternal(hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED, true);
        } else {
          SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
      } else if (wasMin) {
        // An already maximised window that was minimised only gets its frame recomputed.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      if (IsWindow(hwnd)) ShowPlain(hwnd, w, true, true);
      return wasVisible;
    }
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWDEFAULT: {
      // Every command here activates except SW_SHOWNOACTIVATE.
      bool activate = cmd != SW_SHOWNOACTIVATE;
      const bool wasMin = topLevel && (w->Style & WS_MINIMIZE) != 0;
      if (topLevel && (w->Style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        w->Style &= ~WS_MINIMIZE;
        if (wasMin && !w->MessageOnly) Driver().WindowMinimized(hwnd, false);
        if (wasMin && w->MinimizedFromMaximized && cmd == SW_RESTORE) {
          // Restoring a window minimized from maximized brings it back maximized.
          w->MinimizedFromMaximized = false;
          SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        } else {
          // The window leaves the maximised state, the driver is told, and the window goes back to
          // RestoreRect. For example, {100,50,740,530} gives x 100, y 50, 640×480.
          const bool wasMax = (w->Style & WS_MAXIMIZE) != 0;
          w->Style &= ~WS_MAXIMIZE;
          w->MinimizedFromMaximized = false;
          if (wasMax && !w->MessageOnly) Driver().WindowMaximized(hwnd, false);
          if (!IsWindow(hwnd)) return wasVisible;
          RECT r = w->RestoreRect;
          SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
      }
      if (IsWindow(hwnd)) ShowPlain(hwnd, w, true, activate);
      // Only a window that was minimised and is being activated has its keyboard focus put back.
      if (wasMin && activate && IsWindow(hwnd)) FocusRestoredWindow(hwnd);
      return wasVisible;
    }
    case SW_SHOW:
      ShowPlain(hwnd, w, true, true);
      return wasVisible;
    case SW_SHOWNA:
      ShowPlain(hwnd, w, true, false);
      return wasVisible;
    // Other commands change nothing and only report the earlier visibility.
    default:
      return wasVisible;
  }
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return SetWindowPosInternal(hwnd, insertAfter, x, y, cx, cy, flags, false);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // repaint FALSE adds SWP_NOREDRAW, so the window is not invalidated.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL IsWindowVisible(HWND hwnd) {
  PWindow w = Find(hwnd);
  if (!w) return FALSE;
  // A foreign window always counts as visible; for any other window the whole chain is checked.
  if (w->Foreign) return TRUE;
  return IsVisibleChain(*w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  PWindow w = Find(hwnd);
  return w && (w->Style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  PWindow w = Find(hwnd);
  return w && (w->Style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  PWindow w = Find(hwnd);
  if (!w || w->Foreign) return FALSE;
  // The return value is the earlier disabled state, not whether the call succeeded.
  BOOL wasDisabled = (w->Style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    w->Style &= ~WS_DISABLED;
    SendMessageA(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // WM_CANCELMODE goes out while the window is still enabled. Then the focus leaves its subtree
    // and input forgets it, all before WM_ENABLE.
    SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
    w->Style |= WS_DISABLED;
    HWND focus = FocusWindow();
    if (focus == hwnd || IsChild(hwnd, focus)) SetFocus(nullptr);
    ForgetWindowInInput(hwnd);
    SendMessageA(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  PWindow w = Find(hwnd);
  return w && (w->Style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  PWindow w = Find(hwnd);
  if (!w || rect == nullptr) return FALSE;
  POINT o = WindowOriginOnScreen(*w);
  *rect = RECT{o.x, o.y, o.x + (w->Rect.right - w->Rect.left), o.y + (w->Rect.bottom - w->Rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  PWindow w = Find(hwnd);
  if (!w || rect == nullptr) return FALSE;
  RECT c = ClientRectInParent(*w);
  *rect = RECT{0, 0, std::max<LONG>(0, c.right - c.left), std::max<LONG>(0, c.bottom - c.top)};
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  // The menu argument is ignored. A style without WS_CHILD counts as top-level. For example,
  // insets {4,24,4,4} turn {0,0,200,100} into {-4,-24,204,104}.
  RECT in = ComputeInsets(style, exStyle, (style & WS_CHILD) == 0);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  PWindow w = Find(hwnd);
  if (!w || point == nullptr) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  PWindow w = Find(hwnd);
  if (!w || point == nullptr) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// A null handle stands for the screen. An unknown handle returns 0 and leaves the points
// unchanged.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from != nullptr) {
    PWindow w = Find(from);
    if (!w) return 0;
    a = ClientOriginOnScreen(*w);
  }
  if (to != nullptr) {
    PWindow w = Find(to);
    if (!w) return 0;
    b = ClientOriginOnScreen(*w);
  }
  // For example, with client origins (100,50) and (30,20), dx is 70 and dy is 30.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Each offset is truncated to 16 bits, as a signed value, before it is packed.
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

namespace {
// The right and bottom edges are outside: in {0,0,10,10}, (9,9) is inside and (10,5) is not.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

HWND DeepestChild(const PWindow& w, POINT screen) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    // The children are copied under the lock, so the lookups and the recursion below run without
    // holding it.
    children = w->Children;
  }
  // The last child is the highest one, so it is tested first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    PWindow c = Find(*it);
    if (!c || (c->Style & WS_VISIBLE) == 0) continue;
    RECT r;
    GetWindowRect(*it, &r);
    if (!Contains(r, screen)) continue;
    // A disabled child does not take the point; its parent does.
    if (c->Style & WS_DISABLED) return w->Handle;
    // A point in the frame belongs to the child itself.
    return DeepestChild(c, screen);
  }
  return w->Handle;
}
}  // namespace

HWND WindowFromPoint(POINT point) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    tops = TopLevels();
  }
  // The top-level windows are tested from the top of the stack down. Each one's own Rect is
  // tested, and the first hit is then searched for children.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    PWindow w = Find(*it);
    if (!w || (w->Style & WS_VISIBLE) == 0 || (w->Style & WS_MINIMIZE)) continue;
    // A click-through layered window lets the pointer reach what is below,
    // and so does one at no opacity, as on the display.
    if ((w->ExStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
    if ((w->ExStyle & WS_EX_LAYERED) && w->LayeredAlpha == 0) continue;
    if (!Contains(w->Rect, point)) continue;
    return DeepestChild(w, point);
  }
  return nullptr;
}

HWND ChildWindowFromPointEx(HWND parent, POINT clientPoint, UINT flags) {
  PWindow w = Find(parent);
  if (!w) return nullptr;
  RECT client;
  GetClientRect(parent, &client);
  // The point is in the parent's client coordinates, and a point outside the client area gives
  // null.
  if (!Contains(client, clientPoint)) return nullptr;
  POINT screen = clientPoint;
  ClientToScreen(parent, &screen);
  std::vector<HWND> children = w->Children;
  // Only direct children are tested, from the highest down. If no child contains the point, the
  // parent itself is returned.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    PWindow c = Find(*it);
    if (!c) continue;
    if ((flags & CWP_SKIPINVISIBLE) && (c->Style & WS_VISIBLE) == 0) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->Style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->ExStyle & WS_EX_TRANSPARENT)) continue;
    RECT r;
    GetWindowRect(*it, &r);
    if (Contains(r, screen)) return *it;
  }
  return parent;
}
