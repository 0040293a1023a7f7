// The X11 driver under a window manager (openbox on a private display of
// its own): what the window manager says of a window, maximised or
// minimised, is the window's own state, and the window hears of it with the
// messages its own change of state sends.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "X11DisplayTest.h"
// Xlib's macros clash with GoogleTest's names: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "platform/Clipboard.h"
#include "tests/x11/PrivateDisplay.h"

namespace {

class X11WindowManagerTest : public X11DisplayTest {
 protected:
  hktest::TPrivateDisplay Server;

  virtual hktest::TWindowManager WindowManager() const { return hktest::TWindowManager::Openbox; }
  void SetUp() override {
    const char* display = std::getenv("HANAKUMO_TEST_DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "HANAKUMO_TEST_DISPLAY is not set";
    ASSERT_EQ(Server.Start(WindowManager()), "");
    OpenDisplay(Server.Name());
  }

  void Send(Window x, const char* type, long l0, long l1 = 0, long l2 = 0, long l3 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = x;
    e.xclient.message_type = XInternAtom(Probe, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    XSendEvent(Probe, DefaultRootWindow(Probe), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(Probe, False);
  }
  // A taskbar's maximise (or restore) request.
  void RequestMaximized(Window x, bool on) {
    Send(x, "_NET_WM_STATE", on ? 1 : 0, static_cast<long>(XInternAtom(Probe, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
         static_cast<long>(XInternAtom(Probe, "_NET_WM_STATE_MAXIMIZED_VERT", False)), 2);
  }

  // The last WM_SIZE the window had, as kind and client size.
  struct TSize {
    WPARAM Kind = 99;
    int Width = -1, Height = -1;
    bool operator==(const TSize& o) const { return Kind == o.Kind && Width == o.Width && Height == o.Height; }
  };
  static TSize LastSize(HWND h) {
    auto sizes = Logged(WM_SIZE, h);
    if (sizes.empty()) return {};
    const auto& m = sizes.back();
    return {m.WParam, LOWORD(static_cast<uintptr_t>(m.LParam)), HIWORD(static_cast<uintptr_t>(m.LParam))};
  }
  // The window manager says the window is maximised.
  bool WmMaximized(Window x) {
    const Atom vert = XInternAtom(Probe, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    for (long atom : Property(x, "_NET_WM_STATE"))
      if (static_cast<Atom>(atom) == vert) return true;
    return false;
  }
  static bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  static bool RectIs(HWND h, const RECT& want) {
    RECT r{};
    GetWindowRect(h, &r);
    return Same(r, want);
  }
  bool HasState(Window x, const char* name) {
    const Atom wanted = XInternAtom(Probe, name, False);
    for (long atom : Property(x, "_NET_WM_STATE"))
      if (static_cast<Atom>(atom) == wanted) return true;
    return false;
  }
  // Waits until the display shows what `done` looks for, letting the
  // program read nothing meanwhile: it lags behind, as a busy one does.
  template <typename F>
  bool DisplayShows(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Pumps until the program has read every event the display sent it so
  // far: it answers a request for the clipboard it holds only after those.
  // The clipboard must be the program's (SetClipboardTextW).
  bool ProgramCaughtUp() {
    if (Requestor == 0) Requestor = XCreateSimpleWindow(Probe, DefaultRootWindow(Probe), -10, -10, 1, 1, 0, 0, 0);
    XConvertSelection(Probe, XInternAtom(Probe, "CLIPBOARD", False), XInternAtom(Probe, "UTF8_STRING", False),
                      XInternAtom(Probe, "PROBE_PROP", False), Requestor, CurrentTime);
    XSync(Probe, False);
    XEvent ev;
    return PumpUntil([&] { return XCheckTypedWindowEvent(Probe, Requestor, SelectionNotify, &ev) != 0; });
  }

 private:
  Window Requestor = 0;
};

TEST_F(X11WindowManagerTest, TheWindowManagersMaximiseAndMinimiseAreTheWindowsOwn) {
  HWND h = CreateWindowExA(0, kRecordingClass, "wm states", WS_POPUP | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 100, 120, 300,
                           200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  const int sw = DisplayWidth(Probe, DefaultScreen(Probe)), sh = DisplayHeight(Probe, DefaultScreen(Probe));
  Window x = 0;
  ASSERT_TRUE(PumpUntil([&] { return (x = XWindowTitled("wm states")) != 0; }));
  const RECT normal{100, 120, 400, 320};
  ASSERT_TRUE(PumpUntil([&] { return RectIs(h, normal); }));
  // A window manager hears no request for a window it does not look after
  // yet: the taskbar asks once it does (WM_STATE set).
  ASSERT_TRUE(PumpUntil([&] { return !Property(x, "WM_STATE").empty(); }));

  // A taskbar maximises it: maximised, with the screen's size, as its own
  // maximise would say; the driver may read the map only after it.
  RequestMaximized(x, true);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(h) && LastSize(h) == TSize{SIZE_MAXIMIZED, sw, sh}; }))
      << "IsZoomed " << IsZoomed(h) << ", last WM_SIZE " << LastSize(h).Kind << " " << LastSize(h).Width << " x "
      << LastSize(h).Height;
  EXPECT_TRUE(RectIs(h, RECT{0, 0, sw, sh}));

  // Minimised by the window manager and brought back by a taskbar: still
  // maximised.
  Send(x, "WM_CHANGE_STATE", IconicState);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(h) && LastSize(h).Kind == SIZE_MINIMIZED; }));
  EXPECT_TRUE(IsZoomed(h));
  Send(x, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(h) && LastSize(h) == TSize{SIZE_MAXIMIZED, sw, sh}; }));

  // The program's own restore goes back where the window was before the
  // window manager's maximise, and the window manager hears of it.
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_EQ(LastSize(h), (TSize{SIZE_RESTORED, 300, 200}));
  ASSERT_TRUE(PumpUntil([&] { return !WmMaximized(x); }));
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(Probe, x, &a) && a.width == 300 && a.height == 200;
  }));
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_TRUE(RectIs(h, normal));

  // A taskbar's restore after the program's own maximise: both agree again.
  ShowWindow(h, SW_MAXIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return WmMaximized(x) && LastSize(h) == TSize{SIZE_MAXIMIZED, sw, sh}; }));
  RequestMaximized(x, false);
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(h) && LastSize(h) == TSize{SIZE_RESTORED, 300, 200}; }))
      << "IsZoomed " << IsZoomed(h) << ", last WM_SIZE " << LastSize(h).Kind << " " << LastSize(h).Width << " x "
      << LastSize(h).Height;
  EXPECT_TRUE(RectIs(h, normal));

  // The taskbar's restore right behind the program's own maximise, before
  // the program has seen the window manager's answer to it: the window
  // still ends as the window manager leaves it.
  ShowWindow(h, SW_MAXIMIZE);
  RequestMaximized(x, false);
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(h) && LastSize(h) == TSize{SIZE_RESTORED, 300, 200}; }))
      << "IsZoomed " << IsZoomed(h) << ", last WM_SIZE " << LastSize(h).Kind << " " << LastSize(h).Width << " x "
      << LastSize(h).Height;
  DestroyWindow(h);
}

// The window manager answers the program's restore and a taskbar makes the
// window fullscreen, all before the program has read a word of it (a busy
// program): once it has, it holds the window fullscreen as the window
// manager does, and its own restore takes it back where it was.
TEST_F(X11WindowManagerTest, AChangeRightBehindTheAnswerToTheProgramsRestoreIsTheWindowsOwn) {
  ASSERT_TRUE(SetClipboardTextW(u"sync"));
  HWND h = CreateWindowExA(0, kRecordingClass, "behind", WS_POPUP | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 100, 120, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  const int sw = DisplayWidth(Probe, DefaultScreen(Probe)), sh = DisplayHeight(Probe, DefaultScreen(Probe));
  const RECT normal{100, 120, 400, 320}, screen{0, 0, sw, sh};
  Window x = 0;
  ASSERT_TRUE(PumpUntil([&] { return (x = XWindowTitled("behind")) != 0 && !Property(x, "WM_STATE").empty(); }));
  ASSERT_TRUE(PumpUntil([&] { return RectIs(h, normal) && Same(DisplayRect(x), normal); }));
  RequestMaximized(x, true);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(h) && LastSize(h) == TSize{SIZE_MAXIMIZED, sw, sh}; }));

  ShowWindow(h, SW_RESTORE);
  ASSERT_TRUE(DisplayShows([&] { return !WmMaximized(x) && Same(DisplayRect(x), normal); }))
      << "the window manager did not restore the window";
  Send(x, "_NET_WM_STATE", 1, static_cast<long>(XInternAtom(Probe, "_NET_WM_STATE_FULLSCREEN", False)), 0, 2);
  ASSERT_TRUE(
      DisplayShows([&] { return HasState(x, "_NET_WM_STATE_FULLSCREEN") && Same(DisplayRect(x), screen); }))
      << "the window manager did not make the window fullscreen";
  ASSERT_TRUE(ProgramCaughtUp());
  EXPECT_TRUE(IsZoomed(h)) << "the fullscreen was taken for older news than the restore";

  ShowWindow(h, SW_RESTORE);
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_TRUE(Same(r, normal)) << "restored to " << r.left << "," << r.top << " " << r.right - r.left << " x "
                               << r.bottom - r.top;
  EXPECT_TRUE(
      PumpUntil([&] { return !HasState(x, "_NET_WM_STATE_FULLSCREEN") && Same(DisplayRect(x), normal); }));
  DestroyWindow(h);
}

// The window manager played by the test itself, so that what it does comes
// in an exact order: it maps the window, looks after it and maximises it at
// a taskbar's request, all before the program has read one event of it.
class X11LateMapTest : public X11WindowManagerTest {
 protected:
  hktest::TWindowManager WindowManager() const override { return hktest::TWindowManager::NoWindowManager; }

  Atom A(const char* name) { return XInternAtom(Probe, name, False); }
  // `activates`: it takes activation requests (_NET_ACTIVE_WINDOW).
  void BecomeWindowManager(bool activates = false) {
    Window root = DefaultRootWindow(Probe);
    XSelectInput(Probe, root, SubstructureRedirectMask | SubstructureNotifyMask);
    Window check = XCreateSimpleWindow(Probe, root, -10, -10, 1, 1, 0, 0, 0);
    for (Window w : {root, check})
      XChangeProperty(Probe, w, A("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&check), 1);
    Atom supported[] = {A("_NET_WM_STATE"), A("_NET_WM_STATE_MAXIMIZED_HORZ"), A("_NET_WM_STATE_MAXIMIZED_VERT"),
                        A("_NET_ACTIVE_WINDOW")};
    XChangeProperty(Probe, root, A("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), activates ? 4 : 3);
    XSync(Probe, False);
  }
  // The window the program asks to have mapped.
  Window AwaitMapRequest() {
    XEvent ev{};
    DisplayShows([&] { return XCheckTypedEvent(Probe, MapRequest, &ev) != 0; });
    return ev.type == MapRequest ? ev.xmaprequest.window : 0;
  }
  void SetManaged(Window x, long how = NormalState) {
    long state[] = {how, 0};
    XChangeProperty(Probe, x, A("WM_STATE"), A("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state), 2);
  }
  void SetMaximized(Window x, bool on) {
    Atom max[] = {A("_NET_WM_STATE_MAXIMIZED_HORZ"), A("_NET_WM_STATE_MAXIMIZED_VERT")};
    XChangeProperty(Probe, x, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(max),
                    on ? 2 : 0);
  }
  // Does what the program asks, as a window manager would; true when it
  // asked to undo the maximise.
  bool Serve() {
    bool undo = false;
    while (XPending(Probe) > 0) {
      XEvent ev;
      XNextEvent(Probe, &ev);
      if (ev.type == ConfigureRequest) {
        XWindowChanges c{};
        c.x = ev.xconfigurerequest.x;
        c.y = ev.xconfigurerequest.y;
        c.width = ev.xconfigurerequest.width;
        c.height = ev.xconfigurerequest.height;
        XConfigureWindow(Probe, ev.xconfigurerequest.window,
                         static_cast<unsigned>(ev.xconfigurerequest.value_mask) & (CWX | CWY | CWWidth | CWHeight), &c);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == A("_NET_WM_STATE") &&
                 static_cast<Atom>(ev.xclient.data.l[1]) == A("_NET_WM_STATE_MAXIMIZED_HORZ")) {
        undo = undo || ev.xclient.data.l[0] == 0;
        SetMaximized(ev.xclient.window, ev.xclient.data.l[0] != 0);
      }
    }
    XSync(Probe, False);
    return undo;
  }
};

TEST_F(X11LateMapTest, AMaximiseTheWindowManagerMadeBeforeTheMapWasReadIsKept) {
  BecomeWindowManager();
  ASSERT_TRUE(SetClipboardTextW(u"sync"));
  HWND h = CreateWindowExA(0, kRecordingClass, "late map", WS_POPUP | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 100, 120, 300,
                           200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  const Window x = AwaitMapRequest();
  ASSERT_NE(x, 0u) << "no map request reached the window manager";
  // The program has read what came before the map: its own windows'
  // properties, whose news would otherwise make it read the state later.
  ASSERT_TRUE(ProgramCaughtUp());
  const int sw = DisplayWidth(Probe, DefaultScreen(Probe)), sh = DisplayHeight(Probe, DefaultScreen(Probe));
  XMapWindow(Probe, x);
  SetManaged(x);
  SetMaximized(x, true);
  XMoveResizeWindow(Probe, x, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh));
  XSync(Probe, False);

  bool undone = false;
  EXPECT_TRUE(PumpUntil([&] {
    undone = Serve() || undone;
    return IsZoomed(h) && LastSize(h) == TSize{SIZE_MAXIMIZED, sw, sh} && WmMaximized(x);
  })) << "IsZoomed " << IsZoomed(h) << ", last WM_SIZE " << LastSize(h).Kind << " " << LastSize(h).Width << " x "
      << LastSize(h).Height << ", the window manager says " << (WmMaximized(x) ? "maximised" : "not maximised");
  EXPECT_FALSE(undone) << "the program asked the window manager to undo its maximise";
  DestroyWindow(h);
}

// The window manager (the test) resizes the window in its frame and, before
// the program has read that, makes it fullscreen at a taskbar's request,
// moving the frame to the screen's corner. The size read late is no news of
// the frame's new place: the program's restore takes the window back where
// it was, not to the corner.
TEST_F(X11LateMapTest, ASizeReadAfterTheFrameMovedIsNoNewsOfItsPlace) {
  BecomeWindowManager();
  ASSERT_TRUE(SetClipboardTextW(u"sync"));
  HWND h = CreateWindowExA(0, kRecordingClass, "framed", WS_POPUP | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 100, 120, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  const Window x = AwaitMapRequest();
  ASSERT_NE(x, 0u) << "no map request reached the window manager";
  const Window frame = XCreateSimpleWindow(Probe, DefaultRootWindow(Probe), 100, 120, 300, 200, 0, 0, 0);
  XReparentWindow(Probe, x, frame, 0, 0);
  XMapWindow(Probe, x);
  XMapWindow(Probe, frame);
  SetManaged(x);
  XSync(Probe, False);
  ASSERT_TRUE(ProgramCaughtUp());
  const RECT normal{100, 120, 400, 320};
  ASSERT_TRUE(RectIs(h, normal));

  const int sw = DisplayWidth(Probe, DefaultScreen(Probe)), sh = DisplayHeight(Probe, DefaultScreen(Probe));
  XResizeWindow(Probe, frame, 320, 210);
  XResizeWindow(Probe, x, 320, 210);
  XMoveResizeWindow(Probe, frame, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh));
  XResizeWindow(Probe, x, static_cast<unsigned>(sw), static_cast<unsigned>(sh));
  Atom fullscreen = A("_NET_WM_STATE_FULLSCREEN");
  XChangeProperty(Probe, x, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&fullscreen), 1);
  // Where the frame now puts it, in root coordinates, as ICCCM has it.
  XEvent moved{};
  moved.xconfigure.type = ConfigureNotify;
  moved.xconfigure.event = moved.xconfigure.window = x;
  moved.xconfigure.width = sw;
  moved.xconfigure.height = sh;
  XSendEvent(Probe, x, False, StructureNotifyMask, &moved);
  XSync(Probe, False);
  ASSERT_TRUE(ProgramCaughtUp());
  ASSERT_TRUE(IsZoomed(h));

  ShowWindow(h, SW_RESTORE);
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(std::make_pair(r.left, r.top), std::make_pair(normal.left, normal.top))
      << "restored to " << r.left << "," << r.top << " " << r.right - r.left << " x " << r.bottom - r.top;
  DestroyWindow(h);
}

// The window manager (the test) shows what the program asks of it. The
// program's minimise is a request, and the window is minimised when the
// window manager says so: until then it stays the active one, as under a
// window manager that never iconifies (i3). An activation the program asks
// for in answer to a user's click carries the click's time, and the window
// says it was worked in then, as a window manager with focus-stealing
// prevention (KWin) needs to let it through.
TEST_F(X11LateMapTest, AMinimiseIsTheWindowManagersAnswerAndAnActivationCarriesTheClicksTime) {
  BecomeWindowManager(true);
  ASSERT_TRUE(SetClipboardTextW(u"sync"));
  std::vector<std::pair<HWND, Window>> windows;
  for (int i = 0; i < 2; ++i) {
    const std::string title = "asked " + std::to_string(i);
    HWND h = CreateWindowExA(0, kRecordingClass, title.c_str(), WS_POPUP | WS_MINIMIZEBOX, 100 + 400 * i, 120, 300,
                             200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_SHOW);
    const Window x = AwaitMapRequest();
    ASSERT_NE(x, 0u) << "no map request reached the window manager";
    XMapWindow(Probe, x);
    SetManaged(x);
    XSync(Probe, False);
    windows.emplace_back(h, x);
  }
  ASSERT_TRUE(ProgramCaughtUp());
  const auto [h, x] = windows[0];
  ASSERT_EQ(GetActiveWindow(), windows[1].first);
  // The requests of the shows, before any user's action, are past.
  XSync(Probe, False);
  for (XEvent old; XCheckTypedEvent(Probe, ClientMessage, &old);) {
  }

  // The server's time before the click, from a property change.
  const Window clock = XCreateSimpleWindow(Probe, DefaultRootWindow(Probe), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(Probe, clock, PropertyChangeMask);
  XChangeProperty(Probe, clock, A("HK_NOW"), XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  XEvent now{};
  XWindowEvent(Probe, clock, PropertyChangeMask, &now);
  const Time before = now.xproperty.time;
  XTestFakeMotionEvent(Probe, DefaultScreen(Probe), 150, 150, CurrentTime);
  XTestFakeButtonEvent(Probe, 1, True, CurrentTime);
  XTestFakeButtonEvent(Probe, 1, False, CurrentTime);
  XSync(Probe, False);
  XEvent ask{};
  ASSERT_TRUE(PumpUntil([&] {
    while (XCheckTypedEvent(Probe, ClientMessage, &ask))
      if (ask.xclient.message_type == A("_NET_ACTIVE_WINDOW") && ask.xclient.window == x) return true;
    return false;
  })) << "the click asked for no activation";
  const Time asked = static_cast<Time>(ask.xclient.data.l[1]);
  EXPECT_EQ(ask.xclient.data.l[0], 1) << "not asked as an application";
  EXPECT_NE(asked, static_cast<Time>(CurrentTime)) << "the activation carries no time";
  EXPECT_GE(asked, before) << "the activation carries a time before the click";
  EXPECT_EQ(Property(x, "_NET_WM_USER_TIME"), std::vector<long>{static_cast<long>(asked)});
  ASSERT_EQ(GetActiveWindow(), h);

  // Asked, not answered: the window is as it was, and active.
  ShowWindow(h, SW_MINIMIZE);
  XEvent change{};
  ASSERT_TRUE(PumpUntil([&] {
    while (XCheckTypedEvent(Probe, ClientMessage, &change))
      if (change.xclient.message_type == A("WM_CHANGE_STATE") && change.xclient.window == x) return true;
    return false;
  })) << "the window manager was not asked to minimise the window";
  EXPECT_EQ(change.xclient.data.l[0], IconicState);
  ASSERT_TRUE(ProgramCaughtUp());
  EXPECT_FALSE(IsIconic(h));
  EXPECT_NE(LastSize(h).Kind, static_cast<WPARAM>(SIZE_MINIMIZED));
  EXPECT_EQ(GetActiveWindow(), h);

  // Answered: minimised, as the window manager's own minimise would say.
  SetManaged(x, IconicState);
  XUnmapWindow(Probe, x);
  XSync(Probe, False);
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(h) && LastSize(h).Kind == SIZE_MINIMIZED; }));
  EXPECT_NE(GetActiveWindow(), h);
  XDestroyWindow(Probe, clock);
  for (auto& [w, ignored] : windows) DestroyWindow(w);
}

// A window manager that maps a minimised window again and calls it
// NormalState may leave _NET_WM_STATE_HIDDEN behind (fvwm): the window is
// restored all the same, and stays so, or the focus it takes reaches none
// of its controls.
TEST_F(X11LateMapTest, AWindowMappedAgainInNormalStateIsRestoredThoughHiddenLingers) {
  BecomeWindowManager(true);
  ASSERT_TRUE(SetClipboardTextW(u"sync"));
  HWND h = CreateWindowExA(0, kRecordingClass, "hidden lingers", WS_POPUP | WS_MINIMIZEBOX, 100, 120, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  const Window x = AwaitMapRequest();
  ASSERT_NE(x, 0u) << "no map request reached the window manager";
  XMapWindow(Probe, x);
  SetManaged(x);
  XSync(Probe, False);
  ASSERT_TRUE(ProgramCaughtUp());

  ShowWindow(h, SW_MINIMIZE);
  Atom hidden = A("_NET_WM_STATE_HIDDEN");
  XChangeProperty(Probe, x, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hidden),
                  1);
  SetManaged(x, IconicState);
  XUnmapWindow(Probe, x);
  XSync(Probe, False);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(h) != 0; })) << "the window manager's minimise was not taken";

  // Brought back by the window manager: mapped, NormalState, Hidden left.
  XMapWindow(Probe, x);
  SetManaged(x, NormalState);
  XSync(Probe, False);
  ASSERT_TRUE(ProgramCaughtUp());
  EXPECT_FALSE(IsIconic(h)) << "a window mapped in NormalState still counts as minimised";
  EXPECT_NE(LastSize(h).Kind, static_cast<WPARAM>(SIZE_MINIMIZED));
  DestroyWindow(h);
}

}  // namespace
