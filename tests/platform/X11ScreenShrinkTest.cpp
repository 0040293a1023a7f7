// A window left wholly off a screen that shrank comes back onto it, in
// whatever order the news of RandR and of the window manager arrive. The
// window manager is played by the test, so that each order is exact: it
// frames the window, moves its frame to x = 900 and tells the program of it
// (a synthetic ConfigureNotify, as ICCCM has it) before the screen shrinks
// to 800 x 600 or only after the program has answered the change; or it
// takes the window off the screen during the change and maps it back where
// it was (as jwm does when it takes every window on again).
#include <chrono>
#include <cstdlib>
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

class X11ScreenShrinkTest : public X11DisplayTest, public ::testing::WithParamInterface<TOrder> {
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
  // configure windows come to the test.
  void BecomeWindowManager() {
    const Window root = DefaultRootWindow(Probe);
    XSelectInput(Probe, root, SubstructureRedirectMask | SubstructureNotifyMask);
    const Window check = XCreateSimpleWindow(Probe, root, -10, -10, 1, 1, 0, 0, 0);
    for (Window w : {root, check})
      XChangeProperty(Probe, w, A("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(const_cast<Window*>(&check)), 1);
    XSync(Probe, False);
  }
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
  // Does what the program asks of its frame, as a window manager would.
  void Serve() {
    while (XPending(Probe) > 0) {
      XEvent ev;
      XNextEvent(Probe, &ev);
      if (ev.type != ConfigureRequest || ev.xconfigurerequest.window != Client) continue;
      const XConfigureRequestEvent& r = ev.xconfigurerequest;
      XWindowAttributes f{};
      XGetWindowAttributes(Probe, Frame, &f);
      const int x = (r.value_mask & CWX) ? r.x : f.x, y = (r.value_mask & CWY) ? r.y : f.y;
      const int w = (r.value_mask & CWWidth) ? r.width : f.width, h = (r.value_mask & CWHeight) ? r.height : f.height;
      XMoveResizeWindow(Probe, Frame, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
      XResizeWindow(Probe, Client, static_cast<unsigned>(w), static_cast<unsigned>(h));
      TellPlace();
    }
    XSync(Probe, False);
  }
  // Where the display has the window, in root coordinates.
  RECT DisplayRect() {
    XWindowAttributes a{};
    XGetWindowAttributes(Probe, Client, &a);
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(Probe, Client, DefaultRootWindow(Probe), 0, 0, &left, &top, &child);
    return RECT{left, top, left + a.width, top + a.height};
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
};

TEST_P(X11ScreenShrinkTest, AWindowWhollyOffTheShrunkScreenComesBackOntoIt) {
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
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  RECT r{};
  EXPECT_TRUE(PumpUntil([&] {
    Serve();
    GetWindowRect(h, &r);
    return !IsIconic(h) && same(r, inside) && same(DisplayRect(), inside);
  })) << "the program has the window " << Text(r) << ", the display " << Text(DisplayRect());
  DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(, X11ScreenShrinkTest,
                         ::testing::Values(TOrder::MovedBeforeTheChange, TOrder::MovedAfterTheChange,
                                           TOrder::MappedAgainAfterTheChange),
                         OrderName);

}  // namespace
