// The dictionary under a window manager that never minimises a window (i3
// tiles, and leaves a window asking to be iconified where it is): the
// window's own minimise button asks, nothing answers, and the window, still
// on the screen with the keyboard, takes every key typed after it, before
// the program could have heard any answer and after it has read all there
// was; Alt+F4 closes it.
#include "tests/dict-x11/DictionaryWindowFixture.h"

namespace {

using namespace hktest;

class MinimiseNobodyMakesTest : public DictionaryWindowTest {
 protected:
  // The viewable window named "Hanakumo", in whatever window manager's
  // frames (i3 names its own); 0 while there is none.
  Window FindClient(Window under, int depth = 0) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(D, under, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && found == 0; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(D, children[i], &a) || a.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(D, children[i], &name) && name != nullptr) {
        if (std::strcmp(name, "Hanakumo") == 0) found = children[i];
        XFree(name);
      }
      if (found == 0 && depth < 3) found = FindClient(children[i], depth + 1);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // The window as the window manager tiles it, painted for that size.
  void StartAndWaitForTheTiledWindow() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitFor([&] { return (Win = FindClient(DefaultRootWindow(D))) != 0; }, 30))
        << "no window named Hanakumo appeared";
    ASSERT_TRUE(WaitFor(
        [&] {
          const XWindowAttributes a = Attributes();
          return WmState() == NormalState && PagePaintedAt(a.width, a.height);
        },
        20))
        << "the search page was never painted";
  }
};

TEST_P(MinimiseNobodyMakesTest, KeysTypedAfterTheOwnMinimiseAreSearchedAndAltF4Closes) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheTiledWindow());
  const int width = Attributes().width, height = Attributes().height;
  // The caption buttons keep to the right edge.
  const int minimizeX = MinimizeX + width - 680;
  struct TRound {
    const char* Before;
    const char* After;
    bool ProgramHeardAll;  // typed once the program has read all the display sent it
  };
  for (const TRound& round : {TRound{"wat", "er", false}, TRound{"ca", "t", true}}) {
    SCOPED_TRACE(std::string(round.Before) + "|" + round.After);
    const std::vector<uint32_t> before = ResultPane(width, height);
    ASSERT_NO_FATAL_FAILURE(ClearTheBox());
    ASSERT_NO_FATAL_FAILURE(Type(round.Before));
    Click(minimizeX, MinimizeY);
    // The pointer leaves the button, as a hand moves on to type.
    MoveTo(PaneLeft + 100, PaneTop + 100);
    if (round.ProgramHeardAll) {
      ASSERT_TRUE(ProgramCaughtUp());
    }
    ASSERT_NO_FATAL_FAILURE(Type(round.After));
    ASSERT_NO_FATAL_FAILURE(Key(XK_Return));
    ASSERT_TRUE(WaitFor([&] { return FirstResultShown(width, height) && ResultPane(width, height) != before; }, 20))
        << "the keys typed after the minimise were not searched";
    EXPECT_TRUE(Viewable()) << "the window manager minimised the window after all";
  }
  const KeyCode alt = XKeysymToKeycode(D, XK_Alt_L), f4 = XKeysymToKeycode(D, XK_F4);
  XTestFakeKeyEvent(D, alt, True, CurrentTime);
  XTestFakeKeyEvent(D, f4, True, CurrentTime);
  XTestFakeKeyEvent(D, f4, False, CurrentTime);
  XTestFakeKeyEvent(D, alt, False, CurrentTime);
  XSync(D, False);
  ASSERT_TRUE(WaitFor([&] { return Exited(); }, 20, true)) << "Alt+F4 did not close the window";
  EXPECT_TRUE(WIFEXITED(ExitStatus) && WEXITSTATUS(ExitStatus) == 0) << "wait status " << ExitStatus;
}

INSTANTIATE_TEST_SUITE_P(, MinimiseNobodyMakesTest, ::testing::Values(TWindowManager::I3),
                         [](const ::testing::TestParamInfo<TWindowManager>& info) {
                           return std::string(WindowManagerName(info.param));
                         });

}  // namespace
