// A screen that shrinks to 800 x 600 under a window manager played by the
// test, so that what it does comes in an exact order and as a real one
// would have it: it frames the window and tells the program where the frame
// puts it (a synthetic ConfigureNotify, as ICCCM has it).
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "X11DisplayTest.h"
#include "platform/Clipboard.h"
// Xlib's macros clash with GoogleTest's names: they come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/x11/PrivateDisplay.h"
#include "tests/x11/ScreenResize.h"

namespace {

enum class TOrder { MovedBeforeTheChange, MovedAfterTheChange, MappedAgainAfterTheChange };

std::string OrderName(const ::testing::TestParamInfo<TOrder>& info) {
  switch (info.param) {
    case TOrder::MovedBeforeTheChange: return "MovedBeforeTheChange";
    case TOrder::MovedAfterTheChange: return "MovedAfterTheChange";
    case TOrder::MappedAgainAfterTheChange: return "MappedAgainAfterTheChange";
  }
  return "?";
}

class X11ScreenShrinkTest : public X11DisplayTest {
 protected:
  hktest::TPrivateDisplay Server;
  Window Frame = 0, Client = 0;

  void SetUp() override {
    const char* display = std::getenv("HANAKUMO_TEST_DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "HANAKUMO_TEST_DISPLAY is not set";
    ASSERT_EQ(Server.Start(hktest::TWindowManager::NoWindowManager), "");
    OpenDisplay(Server.Name());
  }

  Atom A(const char* name) { return XInternAtom(Probe, name, False); }

  // Takes the window manager's place on the display: requests to map or
  // configure windows come to the test. One that `maximises` says so, and
  // publishes the screen as it is now as its work area.
  void BecomeWindowManager(bool maximises = false) {
    const Window root = DefaultRootWindow(Probe);
    XSelectInput(Probe, root, SubstructureRedirectMask | SubstructureNotifyMask);
    const Window check = XCreateSimpleWindow(Probe, root, -10, -10, 1, 1, 0, 0, 0);
    for (Window w : {root, check})
      XChangeProperty(Probe, w, A("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(const_cast<Window*>(&check)), 1);
    if (maximises) {
      Atom supported[] = {A("_NET_WM_STATE"), A("_NET_WM_STATE_MAXIMIZED_HORZ"), A("_NET_WM_STATE_MAXIMIZED_VERT")};
      XChangeProperty(Probe, root, A("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(supported), 3);
      const auto [width, height] = hktest::RootSize(Probe);
      WorkArea = RECT{0, 0, width, height};
      long area[] = {0, 0, width, height};
      XChangeProperty(Probe, root, A("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(area), 4);
    }
    XSync(Probe, False);
  }
  // The work area the window manager published, which it maximises into.
  RECT WorkArea{};
  // Frames the window the program asks to have mapped, where it asked.
  bool FrameTheWindow() {
    XEvent ev{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!XCheckTypedEvent(Probe, MapRequest, &ev)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Client = ev.xmaprequest.window;
    XWindowAttributes a{};
    XGetWindowAttributes(Probe, Client, &a);
    Frame = XCreateSimpleWindow(Probe, DefaultRootWindow(Probe), a.x, a.y, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), 0, 0, 0);
    XSelectInput(Probe, Frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XReparentWindow(Probe, Client, Frame, 0, 0);
    XMapWindow(Probe, Client);
    XMapWindow(Probe, Frame);
    long state[] = {NormalState, 0};
    XChangeProperty(Probe, Client, A("WM_STATE"), A("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state), 2);
    XSync(Probe, False);
    return true;
  }
  // Moves the frame, telling the program of it only when `tell`.
  void MoveFrame(int x, int y, bool tell) {
    XMoveWindow(Probe, Frame, x, y);
    if (tell) TellPlace();
    XSync(Probe, False);
  }
  // Where the frame puts the window, in root coordinates, as ICCCM has it.
  void TellPlace() {
    XWindowAttributes f{}, c{};
    XGetWindowAttributes(Probe, Frame, &f);
    XGetWindowAttributes(Probe, Client, &c);
    XEvent moved{};
    moved.xconfigure.type = ConfigureNotify;
    moved.xconfigure.event = moved.xconfigure.window = Client;
    moved.xconfigure.x = f.x;
    moved.xconfigure.y = f.y;
    moved.xconfigure.width = c.width;
    moved.xconfigure.height = c.height;
    XSendEvent(Probe, Client, False, StructureNotifyMask, &moved);
  }
  // Does what the program asks of its frame, as a window manager would: a
  // maximise fills the work area it published, a restore goes back.
  void Serve() {
    while (XPending(Probe) > 0) {
      XEvent ev;
      XNextEvent(Probe, &ev);
      XWindowAttributes f{};
      XGetWindowAttributes(Probe, Frame, &f);
      if (ev.type == ConfigureRequest && ev.xconfigurerequest.window == Client) {
        const XConfigureRequestEvent& r = ev.xconfigurerequest;
        Place(RECT{(r.value_mask & CWX) ? r.x : f.x, (r.value_mask & CWY) ? r.y : f.y,
                   ((r.value_mask & CWX) ? r.x : f.x) + ((r.value_mask & CWWidth) ? r.width : f.width),
                   ((r.value_mask & CWY) ? r.y : f.y) + ((r.value_mask & CWHeight) ? r.height : f.height)});
      } else if (ev.type == ClientMessage && ev.xclient.window == Client &&
                 ev.xclient.message_type == A("_NET_WM_STATE") &&
                 static_cast<Atom>(ev.xclient.data.l[1]) == A("_NET_WM_STATE_MAXIMIZED_HORZ")) {
        const bool on = ev.xclient.data.l[0] != 0;
        if (on == !Normal.has_value()) {
          if (on) Normal = RECT{f.x, f.y, f.x + f.width, f.y + f.height};
          Place(on ? WorkArea : *Normal);
          if (!on) Normal.reset();
        }
        Atom max[] = {A("_NET_WM_STATE_MAXIMIZED_HORZ"), A("_NET_WM_STATE_MAXIMIZED_VERT")};
        XChangeProperty(Probe, Client, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(max), on ? 2 : 0);
      }
    }
    XSync(Probe, False);
  }
  // Where the window manager's maximise keeps the frame to restore to.
  std::optional<RECT> Normal;
  void Place(const RECT& r) {
    const unsigned w = static_cast<unsigned>(r.right - r.left), h = static_cast<unsigned>(r.bottom - r.top);
    XMoveResizeWindow(Probe, Frame, r.left, r.top, w, h);
    XResizeWindow(Probe, Client, w, h);
    TellPlace();
  }
  // Pumps until the program has read every event the display sent it so far.
  bool ProgramCaughtUp() {
    const Window requestor = XCreateSimpleWindow(Probe, DefaultRootWindow(Probe), -10, -10, 1, 1, 0, 0, 0);
    XConvertSelection(Probe, A("CLIPBOARD"), A("UTF8_STRING"), A("PROBE_PROP"), requestor, CurrentTime);
    XSync(Probe, False);
    XEvent ev;
    const bool caught = PumpUntil([&] { return XCheckTypedWindowEvent(Probe, requestor, SelectionNotify, &ev) != 0; });
    XDestroyWindow(Probe, requestor);
    return caught;
  }
  static std::string Text(const RECT& r) {
    return std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top) + " at " +
           std::to_string(r.left) + "," + std::to_string(r.top);
  }
  static bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

// A window left wholly off the shrunk screen comes back onto it, in
// whatever order the news of RandR and of the window manager arrive: the
// window manager moves the frame to x = 900 and says so before the screen
// shrinks, or only after the program has answered the change; or it lets
// go of the window during the change and maps it back where it was (as jwm
// does when it takes every window on again). Its work area for the new
// screen, published later still, holds the window too.
class X11OffTheScreenTest : public X11ScreenShrinkTest, public ::testing::WithParamInterface<TOrder> {};

TEST_P(X11OffTheScreenTest, AWindowWhollyOffTheShrunkScreenComesBackOntoIt) {
  BecomeWindowManager();
  ASSERT_TRUE(SetClipboardTextW(u"sync"));
  HWND h = CreateWindowExA(0, kRecordingClass, "off the screen", WS_POPUP | WS_MINIMIZEBOX, 300, 255, 680, 514,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  ASSERT_TRUE(FrameTheWindow()) << "no map request reached the window manager";
  ASSERT_TRUE(ProgramCaughtUp());

  const TOrder order = GetParam();
  MoveFrame(900, 255, order != TOrder::MovedAfterTheChange);
  ASSERT_TRUE(ProgramCaughtUp());
  if (order == TOrder::MappedAgainAfterTheChange) {
    // Let go of for a moment: to the program, minimised.
    XUnmapWindow(Probe, Frame);
    XUnmapWindow(Probe, Client);
    XSync(Probe, False);
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(h) != 0; }));
  }

  ASSERT_EQ(hktest::ResizeScreen(Probe, 800, 600), "");
  // The program has answered the change before the window manager's news.
  ASSERT_TRUE(PumpUntil([&] { return !Logged(WM_DISPLAYCHANGE, h).empty(); })) << "the program heard of no change";
  ASSERT_TRUE(ProgramCaughtUp());
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  if (order == TOrder::MovedAfterTheChange) {
    TellPlace();
    XSync(Probe, False);
  } else if (order == TOrder::MappedAgainAfterTheChange) {
    XMapWindow(Probe, Client);
    XMapWindow(Probe, Frame);
    XSync(Probe, False);
  }

  // Moved the least to lie inside the screen, its size kept.
  const RECT inside{120, 86, 800, 600};
  RECT r{};
  EXPECT_TRUE(PumpUntil([&] {
    Serve();
    GetWindowRect(h, &r);
    return !IsIconic(h) && Same(r, inside) && Same(DisplayRect(Client), inside);
  })) << "the program has the window " << Text(r) << ", the display " << Text(DisplayRect(Client));

  // The window manager publishes its work area for the new screen only now,
  // with a panel along the bottom: the window is kept inside it.
  long area[] = {0, 0, 800, 575};
  XChangeProperty(Probe, DefaultRootWindow(Probe), A("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  XSync(Probe, False);
  const RECT abovePanel{120, 61, 800, 575};
  EXPECT_TRUE(PumpUntil([&] {
    Serve();
    GetWindowRect(h, &r);
    return Same(r, abovePanel) && Same(DisplayRect(Client), abovePanel);
  })) << "the program has the window " << Text(r) << ", the display " << Text(DisplayRect(Client));
  DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(, X11OffTheScreenTest,
                         ::testing::Values(TOrder::MovedBeforeTheChange, TOrder::MovedAfterTheChange,
                                           TOrder::MappedAgainAfterTheChange),
                         OrderName);

// A window manager that never updates its work area after the screen
// shrank (fvwm leaves its own, larger than the screen) would maximise the
// window to the screen that was: the program's own maximise keeps inside
// the screen as RandR gives it, and its restore goes back where it was.
TEST_F(X11ScreenShrinkTest, AWorkAreaLeftLargerThanTheShrunkScreenKeepsTheMaximiseInsideIt) {
  BecomeWindowManager(true);
  ASSERT_TRUE(SetClipboardTextW(u"sync"));
  HWND h = CreateWindowExA(0, kRecordingClass, "maximised", WS_POPUP | WS_MAXIMIZEBOX, 100, 120, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  ASSERT_TRUE(FrameTheWindow()) << "no map request reached the window manager";
  ASSERT_TRUE(ProgramCaughtUp());

  ASSERT_EQ(hktest::ResizeScreen(Probe, 800, 600), "");
  const RECT screen{0, 0, 800, 600};
  RECT work{};
  ASSERT_TRUE(PumpUntil([&] {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return GetSystemMetrics(SM_CXSCREEN) == 800 && Same(work, screen);
  })) << "the work area is " << Text(work) << " on a screen " << GetSystemMetrics(SM_CXSCREEN) << " wide";

  ShowWindow(h, SW_MAXIMIZE);
  RECT r{};
  EXPECT_TRUE(PumpUntil([&] {
    Serve();
    GetWindowRect(h, &r);
    return IsZoomed(h) && Same(r, screen) && Same(DisplayRect(Client), screen);
  })) << "the program has the window " << Text(r) << ", the display " << Text(DisplayRect(Client));

  ShowWindow(h, SW_RESTORE);
  const RECT normal{100, 120, 400, 320};
  EXPECT_TRUE(PumpUntil([&] {
    Serve();
    GetWindowRect(h, &r);
    return !IsZoomed(h) && Same(r, normal) && Same(DisplayRect(Client), normal);
  })) << "the program has the window " << Text(r) << ", the display " << Text(DisplayRect(Client));
  DestroyWindow(h);
}

}  // namespace
