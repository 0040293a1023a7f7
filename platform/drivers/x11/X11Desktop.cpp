/*
 * Tracks the screen's size and the work area left by panels, and works out where to ask for a
 * framed window. Follow takes root and RandR events and only records what changed: docks found or
 * lost in FDocks, holders to watch again in FRewatch, and FDirty. TakeChanges then recomputes the
 * area on the event thread and compares it with what was last announced. The area is stored under
 * FLock and the size in atomics, so WorkArea and ScreenSize can be read from other threads.
 * Compute prefers _NET_WORKAREA and falls back to the screen less the docks' struts.
 */
#include "platform/drivers/x11/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <utility>

namespace hkx11 {

// Each edge keeps its largest strut, clamped to the screen. For a 1920x1080 screen with struts
// {Top 30} and {Top 20, Bottom 40} this gives {0,30,1920,1040}. Left 1000 with Right 1000 would
// give left 1000 and right 920, so the whole screen is returned instead.
RECT ScreenLessStruts(int width, int height, const std::vector<TStrut>& struts) {
  const RECT screen{0, 0, width, height};
  TStrut most;
  auto clamp = [](long v, int limit) { return std::clamp<long>(v, 0, limit); };
  for (const TStrut& s : struts) {
    most.Left = std::max(most.Left, clamp(s.Left, width));
    most.Right = std::max(most.Right, clamp(s.Right, width));
    most.Top = std::max(most.Top, clamp(s.Top, height));
    most.Bottom = std::max(most.Bottom, clamp(s.Bottom, height));
  }
  const RECT area{static_cast<LONG>(most.Left), static_cast<LONG>(most.Top), static_cast<LONG>(width - most.Right),
                  static_cast<LONG>(height - most.Bottom)};
  return area.right > area.left && area.bottom > area.top ? area : screen;
}

std::optional<RECT> WindowManagersWorkArea(const std::vector<long>& areas, long desktop, int width, int height,
                                           bool* past) {
  *past = false;
  // Fewer than four values holds no complete area.
  if (areas.size() < 4) return std::nullopt;
  size_t i = 0;
  // A negative or out-of-range desktop falls back to index 0. With eight values and desktop 1, i
  // is 4.
  if (desktop >= 0 && static_cast<size_t>(desktop) < areas.size() / 4) i = static_cast<size_t>(desktop) * 4;
  // The right and bottom edges are found before clamping, so `past` can see overshoot. For
  // example, {0,0,2560,1440} on a 1920x1080 screen sets past and is clamped to {0,0,1920,1080}.
  const long right = areas[i] + areas[i + 2], bottom = areas[i + 1] + areas[i + 3];
  *past = right > width || bottom > height;
  const RECT area{static_cast<LONG>(std::clamp<long>(areas[i], 0, width)),
                  static_cast<LONG>(std::clamp<long>(areas[i + 1], 0, height)),
                  static_cast<LONG>(std::clamp<long>(right, 0, width)),
                  static_cast<LONG>(std::clamp<long>(bottom, 0, height))};
  if (area.right <= area.left || area.bottom <= area.top) return std::nullopt;
  return area;
}

POINT FrameRequestOrigin(POINT client, const TFrameExtents& frame, int gravity) {
  if (gravity == StaticGravity) return client;
  // Gravities run 1 to 9 in rows of three, so anything else outside that range counts as
  // NorthWest.
  if (gravity < NorthWestGravity || gravity > SouthEastGravity) gravity = NorthWestGravity;
  // The reference point sits on the frame where it would sit on the bare
  // window: west, middle or east; north, middle or south.
  const long across = (gravity - 1) % 3, down = (gravity - 1) / 3;
  // With client (100,100) and frame left 4, right 4, top 24, bottom 4: NorthWest gives (96,76),
  // Center gives (100,90) and SouthEast gives (104,104). An odd sum of sides is rounded down by
  // the integer division.
  return POINT{static_cast<LONG>(client.x - frame.Left + across * (frame.Left + frame.Right) / 2),
               static_cast<LONG>(client.y - frame.Top + down * (frame.Top + frame.Bottom) / 2)};
}

namespace {

// CARDINALs of a window's property; empty when it has none.
std::vector<long> Cardinals(Display* d, Window w, Atom property, long most) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  // Only 32-bit data is taken, which Xlib hands back as longs. `most` caps the count in 32-bit
  // units, and `n` may come back smaller.
  if (XGetWindowProperty(d, w, property, 0, most, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data != nullptr && format == 32)
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
  if (data) XFree(data);
  return out;
}

}  // namespace

TDesktop::TDesktop(Display* d, int screen, std::function<bool(Window)> ours)
    : FD(d), FRoot(RootWindow(d, screen)), FScreen(screen), FOurs(std::move(ours)) {
  auto atom = [&](const char* n) { return XInternAtom(FD, n, False); };
  FNetWorkArea = atom("_NET_WORKAREA");
  FCurrentDesktop = atom("_NET_CURRENT_DESKTOP");
  FStrut = atom("_NET_WM_STRUT");
  FStrutPartial = atom("_NET_WM_STRUT_PARTIAL");
  FWindowType = atom("_NET_WM_WINDOW_TYPE");
  FDock = atom("_NET_WM_WINDOW_TYPE_DOCK");
  FFrameExtents = atom("_NET_FRAME_EXTENTS");
  FWmState = atom("WM_STATE");
  int error = 0;
  // Without RandR, FRandrEvent stays -1 and Follow never treats an event as screen news.
  if (XRRQueryExtension(FD, &FRandrEvent, &error)) XRRSelectInput(FD, FRoot, RRScreenChangeNotifyMask);
  else FRandrEvent = -1;
  FWidth = DisplayWidth(FD, FScreen);
  FHeight = DisplayHeight(FD, FScreen);
  // Announced values start equal to the current ones, so the first TakeChanges reports no change.
  FAnnouncedWidth = FWidth;
  FAnnouncedHeight = FHeight;
  // The root's substructure and properties are the driver's to select.
  LoadStruts();
  FArea = Compute();
  FAnnouncedArea = FArea;
  FDirty = false;
}

void TDesktop::ScreenSize(int* width, int* height) const {
  *width = FWidth;
  *height = FHeight;
}

RECT TDesktop::WorkArea() {
  std::lock_guard<std::mutex> guard(FLock);
  return FArea;
}

bool TDesktop::Follow(const XEvent& ev) {
  if (FRandrEvent >= 0 && ev.type == FRandrEvent + RRScreenChangeNotify) {
    // Xlib's own idea of the screen (DisplayWidth) follows too.
    XEvent copy = ev;
    // XRRUpdateConfiguration takes a non-const event, hence the copy.
    XRRUpdateConfiguration(&copy);
    FWidth = DisplayWidth(FD, FScreen);
    FHeight = DisplayHeight(FD, FScreen);
    FDirty = true;
    return true;
  }
  switch (ev.type) {
    case MapNotify:
      if (ev.xmap.event == FRoot) LookAt(ev.xmap.window);
      break;
    case UnmapNotify:
      if (ev.xunmap.event == FRoot) Drop(ev.xunmap.window);
      break;
    case DestroyNotify:
      if (ev.xdestroywindow.event == FRoot) Drop(ev.xdestroywindow.window);
      // A cached frame is dropped for any destroyed window, whoever reported it.
      FFrames.erase(ev.xdestroywindow.window);
      break;
    case ReparentNotify:
      if (ev.xreparent.event != FRoot) break;
      // A window reparented onto the root becomes a candidate dock; one moved away is no longer
      // the root's child.
      if (ev.xreparent.parent == FRoot) LookAt(ev.xreparent.window);
      else Drop(ev.xreparent.window);
      break;
    case PropertyNotify: {
      const XPropertyEvent& p = ev.xproperty;
      if (p.window == FRoot) {
        if (p.atom == FNetWorkArea || p.atom == FCurrentDesktop) FDirty = true;
        break;
      }
      // Changed extents clear the cache, so RequestOrigin reads them again.
      if (p.atom == FFrameExtents) FFrames.erase(p.window);
      if (p.atom != FStrut && p.atom != FStrutPartial && p.atom != FWindowType && p.atom != FWmState) break;
      // Only a known dock's holder is of interest; LookAt re-reads its whole top-level window.
      for (auto& [top, dock] : FDocks) {
        if (dock.Holder != p.window) continue;
        // A window manager that takes the dock on may give it back the
        // event mask it had before it came: ours is asked for again.
        if (p.atom == FWmState) FRewatch.insert(p.window);
        else LookAt(top);
        break;
      }
      break;
    }
    default:
      break;
  }
  return false;
}

TDesktop::TChanges TDesktop::TakeChanges() {
  // Masks are restored before Compute so later strut changes are heard.
  for (Window x : FRewatch) Watch(x);
  FRewatch.clear();
  if (FDirty) {
    FDirty = false;
    // Compute makes round trips, so it runs outside the lock; only the store is guarded.
    const RECT area = Compute();
    std::lock_guard<std::mutex> guard(FLock);
    FArea = area;
  }
  TChanges changes;
  const int width = FWidth, height = FHeight;
  changes.Screen = width != FAnnouncedWidth || height != FAnnouncedHeight;
  FAnnouncedWidth = width;
  FAnnouncedHeight = height;
  // Reads back through the lock to get the value other threads see.
  const RECT area = WorkArea();
  changes.WorkArea = area.left != FAnnouncedArea.left || area.top != FAnnouncedArea.top ||
                     area.right != FAnnouncedArea.right || area.bottom != FAnnouncedArea.bottom;
  FAnnouncedArea = area;
  return changes;
}

POINT TDesktop::RequestOrigin(Window x, Window top, POINT client, int* frameBorder) {
  XWindowAttributes outer;
  // If the top window has gone, the client point is returned unchanged.
  if (!XGetWindowAttributes(FD, top, &outer)) return client;
  if (frameBorder != nullptr) *frameBorder = top != x ? outer.border_width : 0;
  if (top != x) {
    auto it = FFrames.find(x);
    // A miss reads the property once. Absence is cached as none too, until a PropertyNotify or
    // Forget erases it.
    if (it == FFrames.end()) {
      std::optional<TFrameExtents> frame;
      const std::vector<long> e = Cardinals(FD, x, FFrameExtents, 4);
      if (e.size() == 4) frame = TFrameExtents{e[0], e[1], e[2], e[3]};
      it = FFrames.emplace(x, frame).first;
    }
    // We set no gravity of our own: ICCCM's default holds.
    if (it->second) return FrameRequestOrigin(client, *it->second, NorthWestGravity);
  }
  // The reference point of that gravity is the outer corner of what the
  // root holds: the window's inside lies that far from it.
  int x0 = 0, y0 = 0;
  Window child;
  if (!XTranslateCoordinates(FD, x, FRoot, 0, 0, &x0, &y0, &child)) return client;
  // The inside's offset from the top window's outer corner is subtracted. With the frame at
  // (96,76) and the inside at (100,100), the offset is (4,24), so client (200,200) is requested at
  // (196,176). An unframed window with a 2-pixel border is requested 2 pixels up and left.
  return POINT{client.x - (x0 - outer.x), client.y - (y0 - outer.y)};
}

void TDesktop::Forget(Window x) { FFrames.erase(x); }

void TDesktop::LoadStruts() {
  FDocks.clear();
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(FD, FRoot, &root, &parent, &children, &n)) return;
  // The list is copied and freed before LookAt issues more queries.
  const std::vector<Window> tops(children, children + n);
  if (children) XFree(children);
  for (Window top : tops) LookAt(top);
}

void TDesktop::LookAt(Window top) {
  if (FOurs(top)) return;
  XWindowAttributes a;
  // Unviewable and InputOnly windows reserve nothing, and any dock they held is dropped.
  if (!XGetWindowAttributes(FD, top, &a) || a.map_state != IsViewable || a.c_class == InputOnly) {
    Drop(top);
    return;
  }
  const Window holder = DockIn(top, 3);
  if (holder == 0) {
    Drop(top);
    return;
  }
  TDock& dock = FDocks[top];
  // The watch round trip is only made when the holder changes.
  if (dock.Holder != holder) Watch(holder);
  dock.Holder = holder;
  dock.Strut = ReadStrut(holder);
  // The area is always recomputed after a look, even if the strut read is the same.
  FDirty = true;
}

void TDesktop::Drop(Window top) {
  // The area is only marked dirty when a dock was actually removed.
  if (FDocks.erase(top) != 0) FDirty = true;
}

// Searches depth first from `x` itself, then up to `depth` levels of children, and returns the
// first match.
Window TDesktop::DockIn(Window x, int depth) {
  if (ReadStrut(x) || IsDock(x)) return x;
  if (depth <= 0) return 0;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(FD, x, &root, &parent, &children, &n)) return 0;
  const std::vector<Window> inside(children, children + n);
  if (children) XFree(children);
  for (Window c : inside)
    if (const Window found = DockIn(c, depth - 1)) return found;
  return 0;
}

std::optional<TStrut> TDesktop::ReadStrut(Window x) {
  // Of the partial strut's twelve values only the first four are used; with fewer than four it
  // falls back to _NET_WM_STRUT.
  std::vector<long> v = Cardinals(FD, x, FStrutPartial, 12);
  if (v.size() < 4) v = Cardinals(FD, x, FStrut, 4);
  // A strut of all zeros still counts and makes the window a holder.
  if (v.size() < 4) return std::nullopt;
  return TStrut{v[0], v[1], v[2], v[3]};
}

bool TDesktop::IsDock(Window x) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool dock = false;
  // At most 16 window types are examined.
  if (XGetWindowProperty(FD, x, FWindowType, 0, 16, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
      data != nullptr && format == 32)
    for (unsigned long i = 0; i < n; ++i) dock = dock || reinterpret_cast<Atom*>(data)[i] == FDock;
  if (data) XFree(data);
  return dock;
}

void TDesktop::Watch(Window x) {
  XWindowAttributes a;
  // your_event_mask is this client's own mask, so other selections on the window are kept and only
  // PropertyChangeMask is added.
  if (XGetWindowAttributes(FD, x, &a) && !(a.your_event_mask & PropertyChangeMask))
    XSelectInput(FD, x, a.your_event_mask | PropertyChangeMask);
}

RECT TDesktop::Compute() {
  const int width = FWidth, height = FHeight;
  const RECT screen{0, 0, width, height};
  // The window manager's word, for the desktop shown now; kept to the
  // screen, which may have shrunk before the window manager says so.
  const std::vector<long> areas = Cardinals(FD, FRoot, FNetWorkArea, 1024);
  // The current desktop is only read when there are areas to index.
  const std::vector<long> desktop = areas.empty() ? std::vector<long>{} : Cardinals(FD, FRoot, FCurrentDesktop, 1);
  bool past = false;
  const std::optional<RECT> area = WindowManagersWorkArea(areas, desktop.empty() ? 0 : desktop[0], width, height, &past);
  // Updated on every compute, including when the window manager's area is rejected.
  FPastTheScreen = past;
  if (area) return *area;
  std::vector<TStrut> struts;
  for (const auto& [top, dock] : FDocks)
    if (dock.Strut) struts.push_back(*dock.Strut);
  // With no struts the whole screen is the work area.
  return struts.empty() ? screen : ScreenLessStruts(width, height, struts);
}

}  // namespace hkx11
