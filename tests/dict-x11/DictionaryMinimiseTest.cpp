// The dictionary's own minimise under window managers that do it their own
// way: one clicked in the middle of a long search stays a minimise through
// the search and after its end, whatever the search does meanwhile (the
// result list takes the focus at its end); under twm, which manages windows
// but publishes nothing of EWMH, the window becomes twm's icon, and a click
// on that icon brings it back.
#include "tests/dict-x11/DictionaryWindowFixture.h"

namespace {

using namespace hktest;

std::string ManagerName(const ::testing::TestParamInfo<TWindowManager>& info) {
  return WindowManagerName(info.param);
}

class DictionaryMinimiseTest : public DictionaryWindowTest {
 protected:
  // The full dictionary four times over: searching it for "a" takes seconds.
  void WriteFourDictionaries() {
    const fs::path full = fs::path(HK_DICT_PROGRAM).parent_path() / "edict.txt";
    std::ifstream in(full, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(text.size(), 10u << 20) << full << " is not the full dictionary (Debian's edict package)";
    std::ofstream out(ProgramDir / "edict.txt", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4; ++i) out << text;
    ASSERT_TRUE(out.good());
  }

  // Whether the program spends CPU time now: a search runs.
  bool Busy() {
    const double before = CpuSeconds(Child);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return CpuSeconds(Child) - before > 0.05;
  }

  // The list's row `row` (from 0) drawn selected.
  bool RowSelected(int row) {
    const int top = ListTop + row * ItemHeight, margin = (15 - 2) * (ItemHeight - 4);
    TShot s = Shot();
    return !s.Empty() && s.Count(2, top + 2, 15, top + ItemHeight - 2, SelectionBlue) >= margin * 9 / 10;
  }

  // The window as the window manager has minimised it.
  bool Minimised() { return !Viewable() && WmState() == IconicState; }

  // The icon window the window manager names in the window's WM_STATE, 0
  // when it names none.
  Window IconWindow() {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom wmState = XInternAtom(D, "WM_STATE", False);
    Window icon = 0;
    if (XGetWindowProperty(D, Win, wmState, 0, 2, False, wmState, &type, &format, &n, &after, &data) == Success &&
        data != nullptr && format == 32 && n >= 2)
      icon = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[1]);
    if (data) XFree(data);
    return icon;
  }
};

using DictionaryMinimiseDuringSearchTest = DictionaryMinimiseTest;

// "a" typed, Enter, and the own minimise at once: the window is minimised
// while the search runs, stays so until the search ends (every few hundred
// milliseconds looked at), and is still minimised 3 s after that end. A
// taskbar's activation then brings it back with the search's results, the
// keyboard in the list, as the search's end meant.
TEST_P(DictionaryMinimiseDuringSearchTest, AMinimiseInTheMiddleOfASearchStaysAfterItsEnd) {
  ASSERT_NO_FATAL_FAILURE(WriteFourDictionaries());
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  ClickAndLetItLand(SearchBoxX, SearchBoxY);
  ASSERT_NO_FATAL_FAILURE(Type("a"));
  ASSERT_NO_FATAL_FAILURE(Key(XK_Return));
  Click(MinimizeX, MinimizeY);
  ASSERT_TRUE(WaitFor([&] { return Minimised(); }, 20)) << "the minimise clicked during the search never took effect";
  ASSERT_TRUE(Busy()) << "the search had ended before the window was minimised: a longer one is needed";
  // Until the search ends.
  bool searching = true;
  for (int i = 0; i < 600 && searching; ++i) {
    ASSERT_TRUE(Minimised()) << "the window came back while the search ran (or as it ended)";
    searching = Busy();
  }
  ASSERT_FALSE(searching) << "the search never ended";
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < end) {
    ASSERT_TRUE(Minimised()) << "the window came back after the search's end";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ProgramCaughtUp());
  EXPECT_TRUE(Minimised()) << "the window came back once the program had read all there was";
  RequestActivation();
  ASSERT_TRUE(ProgramSees([&] { return Viewable() && FirstResultShown(); }, 20))
      << "the window did not come back with the search's results";
  // The list took the focus the search's end gave it while minimised.
  ASSERT_NO_FATAL_FAILURE(Key(XK_Down));
  EXPECT_TRUE(WaitFor([&] { return RowSelected(1); }, 10)) << "the restored window's list did not take the key";
}

using DictionaryMinimiseUnderTwmTest = DictionaryMinimiseTest;

// twm frames the window and draws an icon for it, and says nothing of
// EWMH: the own minimise asks it all the same, the window becomes its icon,
// and a click on the icon brings it back, a window the program takes
// clicks and keys in again; one maximised by its own button comes back
// maximised, and that button then restores it.
TEST_P(DictionaryMinimiseUnderTwmTest, TheOwnMinimiseGivesTheIconAndTheIconBringsTheWindowBack) {
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "normal");
    int width = 680;
    if (maximised) {
      Click(MaximizeX, MaximizeY);
      ASSERT_TRUE(ProgramSees([&] { return (width = Attributes().width) > 680; }, 10)) << "the own maximise did nothing";
    }
    Click(MinimizeX + width - 680, MinimizeY);
    ASSERT_TRUE(ProgramSees([&] { return !Viewable(); }, 10)) << "the minimise button left the window on screen";
    ASSERT_EQ(WmState(), IconicState) << "the window was withdrawn, not minimised";
    const Window icon = IconWindow();
    ASSERT_NE(icon, 0u) << "no icon window";
    XWindowAttributes a{};
    ASSERT_TRUE(WaitFor([&] { return XGetWindowAttributes(D, icon, &a) && a.map_state == IsViewable; }, 10))
        << "the icon is not on the screen";
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(D, icon, DefaultRootWindow(D), a.width / 2, a.height / 2, &x, &y, &child);
    // Press and release in one go: twm holds the whole server from the
    // press on (its move-or-deiconify), and a release sent after that would
    // wait behind its grab for ever.
    XTestFakeMotionEvent(D, DefaultScreen(D), x, y, CurrentTime);
    XTestFakeButtonEvent(D, 1, True, CurrentTime);
    XTestFakeButtonEvent(D, 1, False, CurrentTime);
    XSync(D, False);
    ASSERT_TRUE(ProgramSees([&] { return Viewable() && WmState() == NormalState; }, 10))
        << "a click on the icon did not bring the window back";
    if (maximised) {
      EXPECT_EQ(Attributes().width, width) << "not maximised when it came back";
      Click(MaximizeX + width - 680, MaximizeY);
      EXPECT_TRUE(WaitFor([&] { return PagePaintedAt(680, 514); }, 10))
          << "the own restore left the window " << Attributes().width << " x " << Attributes().height;
      continue;
    }
    ClickAndLetItLand(SearchBoxX, SearchBoxY);
    ASSERT_NO_FATAL_FAILURE(Type("water"));
    ASSERT_NO_FATAL_FAILURE(Key(XK_Return));
    ASSERT_TRUE(WaitFor([&] { return FirstResultShown(); }, 20)) << "the window brought back ignored the click and keys";
  }
}

INSTANTIATE_TEST_SUITE_P(, DictionaryMinimiseUnderTwmTest, ::testing::Values(TWindowManager::Twm), ManagerName);

INSTANTIATE_TEST_SUITE_P(, DictionaryMinimiseDuringSearchTest,
                         ::testing::Values(TWindowManager::Openbox, TWindowManager::Fvwm, TWindowManager::IceWM,
                                           TWindowManager::Jwm, TWindowManager::Fluxbox, TWindowManager::Xfwm4,
                                           TWindowManager::Awesome, TWindowManager::Marco, TWindowManager::KWin),
                         ManagerName);

}  // namespace
