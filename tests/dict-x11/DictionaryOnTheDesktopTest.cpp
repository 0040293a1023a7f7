// The dictionary's window against what the desktop gives it: the room a
// panel reserves (a dock's strut, i3's bar), a frame a window manager puts
// around it (awesome's titlebar), and a screen that shrinks under it.
// Desktops publish less than openbox does; each is tried as it is.
#include <spawn.h>

#include "tests/dict-x11/DictionaryWindowFixture.h"
#include "tests/support/ProcessTimes.h"
#include "tests/x11/NamedWindow.h"
#include "tests/x11/PlayedWindowManager.h"
#include "tests/x11/ScreenResize.h"

namespace {

using namespace hktest;

std::string ManagerName(const ::testing::TestParamInfo<TWindowManager>& info) {
  return WindowManagerName(info.param);
}

class DictionaryOnTheDesktopTest : public DictionaryWindowTest {
 protected:
  // A dock along the top that reserves `height` rows (_NET_WM_STRUT_PARTIAL
  // only, its range 0 to 0 as awesome's bar gives it, and _NET_WM_STRUT
  // with it where `both`).
  Window MapTopDock(int height, bool both) {
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(D, DefaultScreen(D));
    Window dock = XCreateWindow(D, DefaultRootWindow(D), 0, 0, 1280, static_cast<unsigned>(height), 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel, &attrs);
    Atom type = XInternAtom(D, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(D, dock, XInternAtom(D, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, both ? 1279 : 0, 0, 0};
    XChangeProperty(D, dock, XInternAtom(D, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    if (both)
      XChangeProperty(D, dock, XInternAtom(D, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(strut), 4);
    XMapWindow(D, dock);
    XSync(D, False);
    return dock;
  }
  // A value of the first _NET_WORKAREA (0 left, 1 top, 2 width); -1 while there is none.
  long WorkAreaValue(int i) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(D, DefaultRootWindow(D), XInternAtom(D, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &n, &after, &data) == Success &&
        data != nullptr && n >= 4)
      value = reinterpret_cast<long*>(data)[i];
    if (data) XFree(data);
    return value;
  }
  long WorkAreaTop() { return WorkAreaValue(1); }
  long WorkAreaWidth() { return WorkAreaValue(2); }
  // The bottom of i3's bar on the screen, 0 while it has none.
  int I3BarBottom(Window under = 0, int depth = 0) {
    if (under == 0) under = DefaultRootWindow(D);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    int bottom = 0;
    if (!XQueryTree(D, under, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && bottom == 0; ++i) {
      XClassHint hint{};
      if (XGetClassHint(D, children[i], &hint)) {
        if (hint.res_class != nullptr && std::strcmp(hint.res_class, "i3bar") == 0) {
          XWindowAttributes a{};
          XGetWindowAttributes(D, children[i], &a);
          int x = 0, y = 0;
          Window child;
          XTranslateCoordinates(D, children[i], root, 0, 0, &x, &y, &child);
          if (a.map_state == IsViewable) bottom = y + a.height;
        }
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
      if (bottom == 0 && depth < 2) bottom = I3BarBottom(children[i], depth + 1);
    }
    if (children) XFree(children);
    return bottom;
  }
  // i3 tiles a new window: the dictionary is made to float, at its own size.
  void FloatUnderI3() {
    std::vector<std::string> env{"DISPLAY=" + DisplayName, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const char* argv[] = {"i3-msg", "[class=\"HanakumoDict\"] floating enable", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "i3-msg", &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cannot run i3-msg: " << std::strerror(rc);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "i3-msg failed, status " << status;
  }
  // Started and shown at its own size, floating where a window manager tiles.
  void StartFloating() {
    if (GetParam() != TWindowManager::I3) {
      ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
      return;
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitFor([&] { return (Win = FindNamedWindow(D, "Hanakumo", 3)) != 0 && Viewable(); }, 30))
        << "no window named Hanakumo appeared";
    ASSERT_NO_FATAL_FAILURE(FloatUnderI3());
    ASSERT_TRUE(ProgramSees([&] { return PagePaintedAt(680, 514); }, 20))
        << "the floating window is " << Attributes().width << " x " << Attributes().height;
  }
  // Drags the top box by (dx, dy) in steps, as a hand moves, so the move
  // follows the pointer on the way; the button is still held after.
  void DragTopBoxBy(int dx, int dy, int steps) {
    const auto [x0, y0] = Origin();
    MoveTo(TopBoxX, TopBoxY);
    Button(true);
    for (int i = 1; i <= steps; ++i) {
      XTestFakeMotionEvent(D, DefaultScreen(D), x0 + TopBoxX + dx * i / steps, y0 + TopBoxY + dy * i / steps,
                           CurrentTime);
      XSync(D, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  // Where the maximise button of the window is now, as wide as it is.
  int MaximizeButtonX() { return Attributes().width - (680 - MaximizeX); }
  // The window gets no ConfigureNotify for a second after `seconds` (it
  // holds still), counted on a connection of the test's own, and the
  // program spends next to no time then: nobody answers a place with
  // another any more. `what` says what came before.
  void HoldsStill(const std::string& what) {
    Display* watch = XOpenDisplay(DisplayName.c_str());
    ASSERT_NE(watch, nullptr);
    XSelectInput(watch, Win, StructureNotifyMask);
    XSync(watch, False);
    auto count = [&] {
      int n = 0;
      XSync(watch, False);
      for (XEvent ev; XCheckTypedWindowEvent(watch, Win, ConfigureNotify, &ev);) ++n;
      return n;
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int settling = count();
    const double cpu = CpuSeconds(Child);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int after = count();
    const double spent = CpuSeconds(Child) - cpu;
    XCloseDisplay(watch);
    EXPECT_EQ(after, 0) << what << ": the window still moves a second on (" << settling << " moves in its first second)";
    EXPECT_LT(spent, 0.3) << what << ": the program spent " << spent << " s of CPU in a second with nothing to do";
  }
  std::string Where() {
    const XWindowAttributes a = Attributes();
    return std::to_string(a.width) + " x " + std::to_string(a.height) + " at " + std::to_string(Origin().first) + "," +
           std::to_string(Origin().second);
  }
};

// The window's own maximise leaves a panel's room free: the work area the
// window manager publishes, or where none does (i3, a bare server), the
// screen less the struts the docks declare, as they come and go.
class DictionaryMaximiseTest : public DictionaryOnTheDesktopTest {};

TEST_P(DictionaryMaximiseTest, TheMaximisedWindowKeepsOutOfAPanelsStrut) {
  int panel = 40;
  if (GetParam() == TWindowManager::I3) {
    ASSERT_TRUE(WaitFor([&] { return (panel = I3BarBottom()) > 0; }, 20, true)) << "i3 showed no bar";
    ASSERT_NO_FATAL_FAILURE(StartFloating());
  } else {
    // Without a window manager the dock comes once the program runs.
    ASSERT_NO_FATAL_FAILURE(StartFloating());
    MapTopDock(panel, UnderWindowManager());
    if (UnderWindowManager()) {
      ASSERT_TRUE(WaitFor([&] { return WorkAreaTop() == panel; }, 20))
          << "the window manager kept no strut for the panel: the work area starts at " << WorkAreaTop();
    }
  }
  Click(MaximizeX, MaximizeY);
  if (GetParam() == TWindowManager::Openbox) {
    EXPECT_TRUE(WaitFor([&] { return NetMaximized(); }, 20));
  }
  ASSERT_TRUE(ProgramSees([&] { return PagePaintedAt(1280, 1024 - panel); }, 20)) << "the window is " << Where();
  EXPECT_EQ(Origin(), std::make_pair(0, panel));
}

INSTANTIATE_TEST_SUITE_P(, DictionaryMaximiseTest,
                         ::testing::Values(TWindowManager::NoWindowManager, TWindowManager::Openbox,
                                           TWindowManager::I3),
                         ManagerName);

// A drag on the top box moves the window by the pointer's distance to the
// pixel, whether the window manager moves it (openbox) or the program does
// (no window manager; awesome, whose frame stands around the window).
class DictionaryDragTest : public DictionaryOnTheDesktopTest {};

TEST_P(DictionaryDragTest, ADragOnTheTopBoxMovesTheWindowByTheDragsDistance) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  const auto [x0, y0] = Origin();
  DragTopBoxBy(100, 80, 5);
  EXPECT_TRUE(WaitFor([&] { return Origin() == std::make_pair(x0 + 100, y0 + 80); }, 10))
      << "the window is at " << Origin().first << "," << Origin().second << ", it was at " << x0 << "," << y0;
  Button(false);
  // Once released, the pointer moves alone.
  XTestFakeMotionEvent(D, DefaultScreen(D), x0 + TopBoxX + 180, y0 + TopBoxY + 140, CurrentTime);
  XSync(D, False);
  ASSERT_TRUE(ProgramCaughtUp());
  EXPECT_EQ(Origin(), std::make_pair(x0 + 100, y0 + 80));
  // A second drag, from where the first left it, in ten steps.
  DragTopBoxBy(-250, 30, 10);
  EXPECT_TRUE(WaitFor([&] { return Origin() == std::make_pair(x0 - 150, y0 + 110); }, 10))
      << "after the second drag the window is at " << Origin().first << "," << Origin().second << ", it was at "
      << x0 << "," << y0;
  Button(false);
  ASSERT_TRUE(ProgramCaughtUp());
  EXPECT_EQ(Origin(), std::make_pair(x0 - 150, y0 + 110));
  // The window shows the same page where it now is.
  TShot s = Shot();
  ASSERT_FALSE(s.Empty());
  EXPECT_TRUE(ListGrey(s.At(90, 400)));
  EXPECT_TRUE(White(s.At(400, 400)));
}

INSTANTIATE_TEST_SUITE_P(, DictionaryDragTest,
                         ::testing::Values(TWindowManager::NoWindowManager, TWindowManager::Openbox,
                                           TWindowManager::Awesome, TWindowManager::Fvwm, TWindowManager::Twm),
                         ManagerName);

// A screen made smaller than where the window stood brings the window back
// onto it: whole, where no window manager moves it first (openbox keeps a
// strip on the screen). The program knows where it went: a click on its
// close button, where that is on the screen, lands there.
class DictionaryScreenChangeTest : public DictionaryOnTheDesktopTest {};

TEST_P(DictionaryScreenChangeTest, AWindowLeftOffAShrunkScreenComesBackOntoIt) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  const int dx = 900 - Origin().first;
  DragTopBoxBy(dx, 0, 6);
  Button(false);
  ASSERT_TRUE(ProgramSees([&] { return Origin().first == 900; }, 10)) << "the window is " << Where();
  ASSERT_EQ(ResizeScreen(D, 800, 600), "");
  auto onTheScreen = [&] {
    const auto [x, y] = Origin();
    return x < 800 && y < 600 && x + 680 > 0 && y + 514 > 0 && HasSize(680, 514);
  };
  ASSERT_TRUE(ProgramSees(onTheScreen, 10)) << "the window is " << Where();
  if (!UnderWindowManager()) {
    EXPECT_TRUE(Origin().first >= 0 && Origin().second >= 0 && Origin().first + 680 <= 800 &&
                Origin().second + 514 <= 600)
        << "the window is " << Where();
  }
  if (Origin().first + CloseX >= 800) return;
  const std::string where = Where();
  Click(CloseX, CloseY);
  EXPECT_TRUE(WaitFor([&] { return Exited(); }, 20, true)) << "the close button missed the window " << where;
}

INSTANTIATE_TEST_SUITE_P(, DictionaryScreenChangeTest,
                         ::testing::Values(TWindowManager::NoWindowManager, TWindowManager::Openbox,
                                           TWindowManager::Jwm),
                         ManagerName);

// Where the place the program asks for and the place the window manager
// gives differ, the window manager's stands: a maximise (the window
// manager's or the window's own) and a screen shrunk under the window each
// end in a window that holds still, and the own restore brings it back
// where it was. Fvwm answers requests with places of its own and reads a
// request as the place of the window itself, not of its frame.
class DictionaryHoldsStillTest : public DictionaryOnTheDesktopTest {};

TEST_P(DictionaryHoldsStillTest, AWindowManagersMaximise) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  RequestMaximized(true);
  // Fvwm says nothing of it in _NET_WM_STATE.
  ASSERT_TRUE(ProgramSees([&] { return Attributes().width > 680 && Attributes().height > 514; }, 10))
      << "the window is " << Where();
  HoldsStill("a window manager's maximise");
}

TEST_P(DictionaryHoldsStillTest, TheOwnMaximiseAndRestore) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  const auto before = Origin();
  Click(MaximizeX, MaximizeY);
  ASSERT_TRUE(ProgramSees([&] { return Attributes().width > 680 && Attributes().height > 514; }, 10))
      << "the window is " << Where();
  HoldsStill("the own maximise");
  Click(MaximizeButtonX(), MaximizeY);
  ASSERT_TRUE(ProgramSees([&] { return NetRestored() && HasSize(680, 514); }, 10)) << "the window is " << Where();
  EXPECT_TRUE(WaitFor([&] { return Origin() == before; }, 5))
      << "restored " << Where() << ", it was at " << before.first << "," << before.second;
  HoldsStill("the own restore");
}

TEST_P(DictionaryHoldsStillTest, AShrinkWithTheWindowAtX900) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  // Put there as a user's tool (wmctrl -e) would put it.
  XMoveWindow(D, Win, 900, Origin().second);
  XSync(D, False);
  ASSERT_TRUE(ProgramSees([&] { return Origin().first >= 900; }, 10)) << "the window is " << Where();
  ASSERT_EQ(ResizeScreen(D, 800, 600), "");
  ASSERT_TRUE(ProgramSees([&] { return Origin().first < 800; }, 10)) << "the window is " << Where();
  HoldsStill("the shrink");
}

INSTANTIATE_TEST_SUITE_P(, DictionaryHoldsStillTest, ::testing::Values(TWindowManager::Openbox, TWindowManager::Fvwm),
                         ManagerName);

// A window manager may move a window without a word to it: icewm moves the
// frame when the screen changes, and the window's own buttons are then
// where the window is, not where it was.
class DictionaryUntoldMoveTest : public DictionaryOnTheDesktopTest {};

TEST_P(DictionaryUntoldMoveTest, TheOwnMaximiseWorksWhereTheWindowIsAfterTheScreenShrankAndGrew) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  ASSERT_EQ(ResizeScreen(D, 800, 600), "");
  ASSERT_TRUE(WaitFor([&] { return WorkAreaWidth() == 800; }, 10)) << "the work area is " << WorkAreaWidth() << " wide";
  ASSERT_EQ(ResizeScreen(D, 1280, 1024), "");
  ASSERT_TRUE(WaitFor([&] { return WorkAreaWidth() == 1280; }, 10)) << "the work area is " << WorkAreaWidth() << " wide";
  // Wherever the window manager put it, it stays there while the program
  // reads what came before.
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto was = Origin();
        return ProgramCaughtUp() && Origin() == was;
      },
      10));
  const std::string where = Where();
  Click(MaximizeX, MaximizeY);
  EXPECT_TRUE(ProgramSees([&] { return NetMaximized() && Attributes().width == 1280; }, 10))
      << "the own maximise missed the window " << where << ": it is " << Where();
}

INSTANTIATE_TEST_SUITE_P(, DictionaryUntoldMoveTest, ::testing::Values(TWindowManager::Openbox, TWindowManager::IceWM),
                         ManagerName);

// A frame and a border the window manager (played by the test) publishes
// nowhere are still known on the server: a drag, the own maximise and the
// restore put the window itself where the program means.
class DictionaryUnpublishedFrameTest : public DictionaryOnTheDesktopTest {
 protected:
  TPlayedWindowManager Played;

  void DragMaximiseAndRestore(TPlayedWindowManager::TLook look) {
    ASSERT_EQ(Played.Start(DisplayName, look), "");
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
    ASSERT_TRUE(ProgramCaughtUp());
    const auto [x0, y0] = Origin();
    DragTopBoxBy(100, 80, 5);
    Button(false);
    EXPECT_TRUE(ProgramSees([&] { return Origin() == std::make_pair(x0 + 100, y0 + 80); }, 10))
        << "dragged by 100,80 from " << x0 << "," << y0 << ": the window is " << Where();
    const auto dragged = Origin();
    Click(MaximizeX, MaximizeY);
    EXPECT_TRUE(ProgramSees([&] { return Origin() == std::make_pair(0, 0) && PagePaintedAt(1280, 1024); }, 10))
        << "maximised, the window is " << Where();
    Click(MaximizeButtonX(), MaximizeY);
    EXPECT_TRUE(ProgramSees([&] { return Origin() == dragged && PagePaintedAt(680, 514); }, 10))
        << "restored, the window is " << Where() << ", it was at " << dragged.first << "," << dragged.second;
  }
};

TEST_P(DictionaryUnpublishedFrameTest, AFrameWithATitle) {
  DragMaximiseAndRestore(TPlayedWindowManager::TLook{22, 4, 0});
}

TEST_P(DictionaryUnpublishedFrameTest, ABorderOfTheWindowsOwn) {
  DragMaximiseAndRestore(TPlayedWindowManager::TLook{0, 0, 1});
}

// A window manager that went (replaced by one that frames windows and
// speaks no EWMH) leaves its _NET_SUPPORTED on the root, naming a check
// window that is gone: nobody is there to maximise through _NET_WM_STATE.
TEST_P(DictionaryUnpublishedFrameTest, AFrameWhereAWindowManagerThatWentLeftItsWord) {
  const Window root = DefaultRootWindow(D);
  Window check = XCreateSimpleWindow(D, root, -10, -10, 1, 1, 0, 0, 0);
  XChangeProperty(D, root, XInternAtom(D, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  Atom supported[] = {XInternAtom(D, "_NET_WM_STATE", False), XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
                      XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_VERT", False)};
  XChangeProperty(D, root, XInternAtom(D, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(supported), 3);
  XDestroyWindow(D, check);
  XSync(D, False);
  DragMaximiseAndRestore(TPlayedWindowManager::TLook{22, 4, 0});
}

INSTANTIATE_TEST_SUITE_P(, DictionaryUnpublishedFrameTest, ::testing::Values(TWindowManager::NoWindowManager),
                         ManagerName);

}  // namespace
