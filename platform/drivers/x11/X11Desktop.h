// What the driver knows of the desktop: the screen's size, the work area
// panels leave, the struts docks declare and the frames a window manager
// puts around our windows. Desktops publish less than an EWMH window
// manager with panels does: the work area is _NET_WORKAREA where one is
// set, else the screen less the docks' struts; the screen's size follows
// RandR. Everything that places a window reads it here, so nothing keeps a
// copy that goes stale.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/Types.h"

namespace hkx11 {

// A dock's reservation along the screen's edges (_NET_WM_STRUT_PARTIAL's
// first four values; _NET_WM_STRUT's four).
struct TStrut {
  long Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// The screen less each edge's largest strut. The ranges along an edge
// that _NET_WM_STRUT_PARTIAL adds are left aside: on one screen a strut
// keeps its whole edge, and a dock that gives its range as 0 to 0
// (awesome's bar) still reserves its height. Struts that would leave no
// room at all are taken for mistakes: the whole screen then.
RECT ScreenLessStruts(int width, int height, const std::vector<TStrut>& struts);

// The window manager's work area (_NET_WORKAREA, four values a desktop)
// for `desktop` (the first where it has none), kept to the screen as RandR
// gives it, which may have shrunk before the window manager says so; none
// where it has no area or none is left on the screen. `past` tells whether
// the window manager's own reaches past the screen.
std::optional<RECT> WindowManagersWorkArea(const std::vector<long>& areas, long desktop, int width, int height,
                                           bool* past);

// The window manager's frame around a window (_NET_FRAME_EXTENTS).
struct TFrameExtents {
  long Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// Where to ask for a framed window (its gravity's reference point, as
// ICCCM reads a configure request) so that the window itself lands at
// `client`.
POINT FrameRequestOrigin(POINT client, const TFrameExtents& frame, int gravity);

class TDesktop {
 public:
  // `ours` tells our own windows, which never carry struts.
  TDesktop(Display* d, int screen, std::function<bool(Window)> ours);
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

  // Any thread may ask these.
  void ScreenSize(int* width, int* height) const;
  RECT WorkArea();
  // The window manager's work area reaches past the screen: it has not
  // caught up with a screen that shrank (some never do), and its own
  // placements for the screen (a maximise) would fill the one that was.
  bool WorkAreaPastTheScreen() const { return FPastTheScreen; }

  // Follows an event before anyone else sees it; true when it was for the
  // desktop alone (RandR's news).
  bool Follow(const XEvent& ev);
  struct TChanges {
    bool Screen = false, WorkArea = false;
  };
  // What changed since the last call, once the events read so far are in.
  TChanges TakeChanges();

  // Where to ask for our window `x`, held by `top` (the root's child: a
  // window manager's frame, or `x` itself), to have its inside at `client`.
  // The frame's extents as the window manager publishes them; else its
  // offset on the server, which counts a frame nobody publishes and a
  // border given to the window itself alike. `frameBorder`, where given,
  // gets the X border of the frame.
  POINT RequestOrigin(Window x, Window top, POINT client, int* frameBorder = nullptr);
  // Our window went: its frame is forgotten.
  void Forget(Window x);

 private:
  // Reads the root's children and their struts again.
  void LoadStruts();
  // Looks at a child of the root (just mapped, or changed): its strut, and
  // the window of it whose properties tell of one.
  void LookAt(Window top);
  void Drop(Window top);
  // The window inside `x` (itself first) that declares a strut or is a
  // dock, `depth` levels down; 0 when none.
  Window DockIn(Window x, int depth);
  std::optional<TStrut> ReadStrut(Window x);
  bool IsDock(Window x);
  // Hears of `x`'s properties (a strut set later), keeping what we heard of it.
  void Watch(Window x);
  // The work area from what is known now: the window manager's word
  // (_NET_WORKAREA) kept to the screen, else the screen less the struts.
  RECT Compute();

  Display* FD;
  Window FRoot;
  int FScreen;
  std::function<bool(Window)> FOurs;
  Atom FNetWorkArea, FCurrentDesktop, FStrut, FStrutPartial, FWindowType, FDock, FFrameExtents, FWmState;
  int FRandrEvent = -1;
  std::atomic<int> FWidth{0}, FHeight{0};
  std::atomic<bool> FPastTheScreen{false};

  // The children of the root that hold a dock, with the window carrying
  // its strut and what it declares.
  struct TDock {
    Window Holder = 0;
    std::optional<TStrut> Strut;
  };
  std::map<Window, TDock> FDocks;
  // Holders whose mask a window manager's WM_STATE may have reset: watched again.
  std::set<Window> FRewatch;
  bool FDirty = true;

  std::mutex FLock;  // guards FArea
  RECT FArea{};
  RECT FAnnouncedArea{};
  int FAnnouncedWidth = 0, FAnnouncedHeight = 0;

  // _NET_FRAME_EXTENTS as read, none where the window has none.
  std::map<Window, std::optional<TFrameExtents>> FFrames;
};

}  // namespace hkx11
