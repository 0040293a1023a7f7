// The card beside other windows that stay on top: a second card, a window
// of another program that raises itself whenever it is covered, a screen
// locker. None of them becomes a fight: the stacking settles, the card
// stays idle, and it is never drawn over a locker. And beside a window the
// user brings forward: the card goes back over it every time. Each under
// every window manager the card is tried with, and under none.
#include "tests/card-x11/CardDisplayFixture.h"

#include "tests/support/ProcessTimes.h"
#include "tests/x11/OtherClients.h"

namespace {

using hktest::CardOnTheDisplayTest;
using hktest::TWindowManager;

class CardAmongOthersOnTop : public CardOnTheDisplayTest {
 protected:
  // The card of `pid` shown and faded in.
  Window WaitForCardOf(pid_t pid) {
    Window card = 0;
    EXPECT_TRUE(WaitFor([&] { return (card = CardOf(pid)) != 0 && Viewable(card); }, 30)) << "no card of " << pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the fade-in
    return card;
  }
  // The card started with `keys` beside the test's notification area,
  // shown and faded in: its window, its place and its size.
  struct TShownCard {
    Window Xid = 0;
    int X = 0, Y = 0;
    XWindowAttributes Size{};
  };
  void StartShownCard(const std::string& keys, TShownCard* card) {
    WriteConfig(keys);
    ASSERT_NO_FATAL_FAILURE(StartTray());
    StartCard();
    card->Xid = WaitForCardOf(Card);
    ASSERT_NE(card->Xid, 0u);
    std::tie(card->X, card->Y) = Origin(card->Xid);
    card->Size = Attributes(card->Xid);
  }
  // Share of a core the processes used over `seconds`, measured together.
  std::vector<double> CpuShares(const std::vector<pid_t>& pids, double seconds) {
    std::vector<double> before;
    for (pid_t p : pids) before.push_back(hktest::CpuSeconds(p));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<double> shares;
    for (size_t i = 0; i < pids.size(); ++i) shares.push_back((hktest::CpuSeconds(pids[i]) - before[i]) / seconds);
    return shares;
  }
  long StackPos(Window w) {
    std::vector<Window> stack = TopWindows();
    return std::find(stack.begin(), stack.end(), TopOf(w)) - stack.begin();
  }
  // Asks the window manager to activate a client, as a taskbar does; true
  // once it has.
  bool Activate(Window client) {
    const Atom active = XInternAtom(D, "_NET_ACTIVE_WINDOW", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = client;
    e.xclient.message_type = active;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager or taskbar
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(D, DefaultRootWindow(D), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(D);
    return WaitFor(
        [&] {
          Atom type;
          int format;
          unsigned long n = 0, after;
          unsigned char* data = nullptr;
          Window now = 0;
          if (XGetWindowProperty(D, DefaultRootWindow(D), active, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                 &data) == Success &&
              data != nullptr && n == 1)
            now = *reinterpret_cast<Window*>(data);
          if (data) XFree(data);
          return now == client;
        },
        10);
  }
  // Another program the test started, ended with the test.
  struct TOtherProgram {
    explicit TOtherProgram(pid_t pid) : Pid(pid) {}
    ~TOtherProgram() {
      if (Pid <= 0) return;
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
    pid_t Pid;
  };
};

using CardAmongStayOnTopWindowsTest = hktest::UnderEachWindowManager<CardAmongOthersOnTop>;

// Two cards that overlap: once both are shown neither raises itself over
// the other for ever. Each idles as it does alone, the order of the root's
// children stays put and a client watching the root hears next to nothing.
TEST_P(CardAmongStayOnTopWindowsTest, TwoCardsSettleAndIdleAsOneDoesAlone) {
  WriteConfig("FirstRun=0\nRefreshTime=600000\nResizingPointX=400\nResizingPointY=300\n");
  ASSERT_NO_FATAL_FAILURE(StartTray());
  StartCard();
  ASSERT_NE(WaitForCardOf(Card), 0u);
  const double alone = CpuShares({Card}, 5)[0];

  const pid_t second = StartAnotherCard("FirstRun=0\nRefreshTime=600000\nResizingPointX=480\nResizingPointY=340\n").Pid;
  ASSERT_NE(WaitForCardOf(second), 0u);
  hktest::TRootWatcher watcher(Server.Name());
  ASSERT_TRUE(watcher.Connected());
  std::vector<double> before;
  for (pid_t p : {Card, second}) before.push_back(hktest::CpuSeconds(p));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::vector<Window> first = TopWindows();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::vector<Window> again = TopWindows();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double one = (hktest::CpuSeconds(Card) - before[0]) / 5, two = (hktest::CpuSeconds(second) - before[1]) / 5;
  const long configures = watcher.Configures;

  std::printf("idle CPU: one card alone %.1f %%; beside a second card %.1f %% and %.1f %%; %ld ConfigureNotify in 5 s\n",
              alone * 100, one * 100, two * 100, configures);
  RecordProperty("IdleAlonePercent", std::to_string(alone * 100));
  RecordProperty("IdleBesideAnotherPercent", std::to_string(std::max(one, two) * 100));
  EXPECT_LT(one, 0.05) << "the first card beside a second";
  EXPECT_LT(two, 0.05) << "the second card beside the first";
  EXPECT_EQ(first, again) << "the stacking order did not settle";
  EXPECT_LT(configures, 20) << "the root's children were restacked " << configures << " times in 5 s";
}

// Another program's override-redirect window that raises itself whenever
// it is covered (a notification) stays above the card, through the card's
// refreshes too, and neither spins.
TEST_P(CardAmongStayOnTopWindowsTest, AWindowThatRaisesItselfStaysAboveTheCard) {
  TShownCard shown;
  ASSERT_NO_FATAL_FAILURE(
      StartShownCard("FirstRun=0\nRefreshTime=1500\nResizingPointX=400\nResizingPointY=300\n", &shown));
  const Window card = shown.Xid;
  hktest::TSelfRaiser raiser(Server.Name(), shown.X + 40, shown.Y + 40, 200, 100, 0x30a030);
  ASSERT_TRUE(raiser.Connected());
  ASSERT_TRUE(WaitFor([&] { return Viewable(raiser.Xid); }, 10));
  const double cpuBefore = hktest::CpuSeconds(Card);
  int samples = 0, covered = 0;
  const auto end = hktest::Clock::now() + std::chrono::seconds(4);  // two refreshes
  while (hktest::Clock::now() < end) {
    ++samples;
    if (Viewable(card) && StackPos(card) > StackPos(raiser.Xid)) ++covered;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double share = (hktest::CpuSeconds(Card) - cpuBefore) / 4;
  EXPECT_EQ(covered, 0) << "the card was above the window in " << covered << " of " << samples << " samples";
  EXPECT_LT(raiser.Raises, 20) << "the window had to raise itself " << raiser.Raises << " times";
  // Two or three refreshes fall in these 4 s, each with its drawing and
  // fades (about 0.1 s of a core in the sanitizer build); a fight costs a
  // third of a core or more.
  EXPECT_LT(share, 0.15) << "the card's share of a core beside the window";
}

// A screen locker (i3lock, an override-redirect window that raises itself)
// over a running card: the screen shows the lock where the card is, in
// every sample, through the card's refreshes (each a second apart, which
// is also why the card's own time is not the measure here).
TEST_P(CardAmongStayOnTopWindowsTest, AScreenLockerCoversTheCardThroughItsRefreshes) {
  TShownCard card;
  ASSERT_NO_FATAL_FAILURE(
      StartShownCard("FirstRun=0\nAlpha=255\nRefreshTime=1000\nResizingPointX=300\nResizingPointY=300\n", &card));
  const int cx = card.X, cy = card.Y;
  const XWindowAttributes& size = card.Size;
  const pid_t locker = Spawn("/usr/bin/i3lock", {"-n", "-c", "ff0000"}, (Dir / "i3lock.log").string());
  ASSERT_GT(locker, 0);
  // The whole card's place is red once the lock is up.
  auto locked = [&] {
    std::vector<uint32_t> px = Screen(cx + 10, cy + 10, size.width - 20, size.height - 20);
    return !px.empty() && std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0xFF0000; });
  };
  EXPECT_TRUE(WaitFor(locked, 10)) << "the lock did not come up";
  // The locker restacks itself only when it is covered: too quick to be
  // caught on the screen, but every time is seen by a client watching the root.
  Window lock = 0;
  const int sw = DisplayWidth(D, DefaultScreen(D)), sh = DisplayHeight(D, DefaultScreen(D));
  for (Window w : TopWindows()) {
    const XWindowAttributes a = Attributes(w);
    if (a.map_state == IsViewable && a.override_redirect && a.width == sw && a.height == sh) lock = w;
  }
  ASSERT_NE(lock, 0u) << "no window of the locker's";
  hktest::TRootWatcher watcher(Server.Name());
  watcher.Only = lock;
  int samples = 0, shown = 0;
  const double lockerBefore = hktest::CpuSeconds(locker);
  const auto end = hktest::Clock::now() + std::chrono::seconds(3);
  while (hktest::Clock::now() < end) {
    ++samples;
    if (!locked()) ++shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  const double lockerShare = (hktest::CpuSeconds(locker) - lockerBefore) / 3;
  kill(locker, SIGTERM);
  int status = 0;
  waitpid(locker, &status, 0);
  EXPECT_EQ(shown, 0) << "the card showed through the lock in " << shown << " of " << samples << " samples";
  EXPECT_EQ(watcher.Configures, 0) << "the locker had to raise itself over the card " << watcher.Configures << " times";
  // A locker that had to raise itself again and again would show it.
  EXPECT_LT(lockerShare, 0.05) << "the locker's share of a core over the card";
}

// Another program's window the user brings forward over the card, through
// the window manager's activation (as a taskbar does) and then with clicks
// a few seconds apart: each time, however often the window manager
// restacks it, the card is back over it a moment later. A frame is an
// ordinary window to the card, override-redirect or not (icewm's and
// fluxbox's are).
TEST_P(CardAmongStayOnTopWindowsTest, AWindowTheUserRaisesGoesBackUnderTheCard) {
  TShownCard shown;
  ASSERT_NO_FATAL_FAILURE(
      StartShownCard("FirstRun=0\nRefreshTime=600000\nResizingPointX=400\nResizingPointY=300\n", &shown));
  const Window card = shown.Xid;
  const int cx = shown.X, cy = shown.Y;
  const XWindowAttributes& size = shown.Size;
  // Over the card's lower right half, reaching well past it.
  const std::string place = "+" + std::to_string(cx + size.width / 2) + "+" + std::to_string(cy + size.height / 2);
  TOtherProgram xterm(Spawn("/usr/bin/xterm", {"-title", "Other program", "-geometry", "80x24" + place},
                            (Dir / "xterm.log").string()));
  Window other = 0;
  ASSERT_TRUE(WaitFor([&] { return (other = FindTop("Other program")) != 0 && Viewable(other); }, 20)) << "no xterm";
  auto underTheCard = [&](const char* after) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(Viewable(card));
    EXPECT_GT(StackPos(card), StackPos(other)) << "the card lay under the xterm 2.5 s after " << after;
  };
  // Nothing else happens on the display meanwhile: the card's answer must
  // not wait for another event to be sent.
  underTheCard("it was shown");
  if (GetParam() != TWindowManager::NoWindowManager) {
    ASSERT_TRUE(Activate(other)) << "the xterm was not activated";
  }
  auto [ox, oy] = Origin(other);
  const XWindowAttributes area = Attributes(other);
  const int px = ox + area.width - 20, py = oy + area.height - 20;
  ASSERT_TRUE(px >= cx + size.width || py >= cy + size.height) << "the click would land on the card";
  for (const char* click : {"the first click", "the second click", "the third click"}) {
    Click(px, py, 1);
    underTheCard(click);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // A line selected with a triple click, then a double click: the window
  // manager raises the window at each press.
  for (int press = 0; press < 5; ++press) {
    Click(px, py, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(press == 2 ? 600 : 120));
  }
  underTheCard("quick clicks");
}

INSTANTIATE_TEST_SUITE_P(Managers, CardAmongStayOnTopWindowsTest, hktest::EveryWindowManager(), hktest::ManagerName);

// Without a window manager, another program's ordinary window that raises
// itself whenever it is covered: the card answers it a few times, then
// leaves it above, and neither spins.
using CardBesideAnOrdinaryWindowOnTopTest = CardAmongOthersOnTop;
TEST_F(CardBesideAnOrdinaryWindowOnTopTest, TheCardLeavesItAboveAfterAFewTries) {
  TShownCard shown;
  ASSERT_NO_FATAL_FAILURE(
      StartShownCard("FirstRun=0\nRefreshTime=600000\nResizingPointX=400\nResizingPointY=300\n", &shown));
  const Window card = shown.Xid;
  hktest::TSelfRaiser raiser(Server.Name(), shown.X + 40, shown.Y + 40, 200, 100, 0x30a030, false);
  ASSERT_TRUE(raiser.Connected());
  ASSERT_TRUE(WaitFor([&] { return Viewable(raiser.Xid); }, 10));
  // The card's few answers, each met by a raise of the window, are over
  // once the window lies above it and its raises stop for a second. On a
  // busy machine the first answer can come well after the window's map.
  int raisesBefore = -1;
  auto stillSince = hktest::Clock::now();
  ASSERT_TRUE(WaitFor(
      [&] {
        if (const int now = raiser.Raises; now != raisesBefore) {
          raisesBefore = now;
          stillSince = hktest::Clock::now();
        }
        return hktest::Clock::now() - stillSince > std::chrono::seconds(1) && StackPos(raiser.Xid) > StackPos(card);
      },
      15))
      << "the window's raises did not settle above the card (" << raiser.Raises << " so far)";
  const double cpuBefore = hktest::CpuSeconds(Card);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double share = (hktest::CpuSeconds(Card) - cpuBefore) / 3;
  EXPECT_GT(StackPos(raiser.Xid), StackPos(card)) << "the card went back over it";
  EXPECT_LT(raiser.Raises, 20) << "the window had to raise itself " << raiser.Raises << " times";
  EXPECT_LT(raiser.Raises - raisesBefore, 3) << "the card kept answering it";
  EXPECT_LT(share, 0.05) << "the card's share of a core beside the window";
}

// Another program raising a window over the card again and again, half a
// second apart (as `xdotool windowraise` on its frame does), under openbox
// without a panel: the card answers a few times, then lets it be rather
// than fight, and once the raises have stopped for a few seconds it is back
// over the window by itself, with no click and no refresh to wake it.
struct TRaises {
  const char* Name;
  int Count;
  double BackWithin;  // seconds after the last raise
};

class CardBesideAnotherProgramsRaisesTest : public CardAmongOthersOnTop,
                                            public ::testing::WithParamInterface<TRaises> {
 protected:
  TWindowManager WindowManager() const override { return TWindowManager::Openbox; }
};

TEST_P(CardBesideAnotherProgramsRaisesTest, TheCardStepsBackAndIsAboveOnceTheRaisesStop) {
  const TRaises& raises = GetParam();
  TShownCard shown;
  ASSERT_NO_FATAL_FAILURE(
      StartShownCard("FirstRun=0\nRefreshTime=60000\nResizingPointX=400\nResizingPointY=300\n", &shown));
  const Window card = shown.Xid;
  const std::string place = "+" + std::to_string(shown.X + 40) + "+" + std::to_string(shown.Y + 40);
  TOtherProgram xterm(Spawn("/usr/bin/xterm", {"-title", "Other program", "-geometry", "80x24" + place},
                            (Dir / "xterm.log").string()));
  Window other = 0;
  ASSERT_TRUE(WaitFor([&] { return (other = FindTop("Other program")) != 0 && Viewable(other); }, 20)) << "no xterm";
  ASSERT_TRUE(WaitFor([&] { return StackPos(card) > StackPos(other); }, 10)) << "the card never went over the xterm";
  const Window frame = TopOf(other);
  hktest::TRootWatcher watcher(Server.Name());
  ASSERT_TRUE(watcher.Connected());
  watcher.Only = card;
  for (int i = 0; i < raises.Count; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XRaiseWindow(D, frame);
    XFlush(D);
  }
  const auto last = hktest::Clock::now();
  const bool back = WaitFor([&] { return StackPos(card) > StackPos(other); }, raises.BackWithin);
  const double after = std::chrono::duration<double>(hktest::Clock::now() - last).count();
  EXPECT_TRUE(back) << "the card was still under the xterm " << raises.BackWithin << " s after the last raise";
  // A few answers (a few more in the moment the window manager activated
  // the xterm: the user's), a try or two once the window seemed quiet, the
  // last one back: a fight would restack the card at each of the raises.
  EXPECT_LE(watcher.Configures, 10) << "the card was restacked " << watcher.Configures << " times for "
                                   << raises.Count << " raises";
  std::printf("%d raises: the card restacked %ld times, back over the xterm %.1f s after the last\n", raises.Count,
              watcher.Configures.load(), after);
}

INSTANTIATE_TEST_SUITE_P(Raises, CardBesideAnotherProgramsRaisesTest,
                         ::testing::Values(TRaises{"EightHalfASecondApart", 8, 5},
                                           TRaises{"EveryHalfSecondFor15s", 31, 15}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Under xfwm4 with its compositor and xfce4-panel (whose tray holds the
// icon), two windows over the card, an xterm and a GTK window, clicked in
// turn off the card from the first seconds on: the card is back over the
// clicked window at each click. xfwm4 restacks every frame at a click, one
// under the other, and the panel and the compositor restack in their first
// seconds too; none of it may leave the card under the window.
class CardUnderXfwm4WithItsPanelTest : public CardAmongOthersOnTop {
 protected:
  TWindowManager WindowManager() const override { return TWindowManager::Xfwm4; }
};

TEST_F(CardUnderXfwm4WithItsPanelTest, TheCardIsOverEachWindowTheUserClicks) {
  ASSERT_EQ(Server.StartTray({"xfce4-panel"}, true), "");
  WriteConfig("FirstRun=0\nRefreshTime=3000\nAlpha=254\nResizingFrom=0\nResizingPointX=640\nResizingPointY=500\n");
  ExtraEnv.push_back("NO_AT_BRIDGE=1");
  StartCard();
  TOtherProgram xterm(Spawn("/usr/bin/xterm", {"-title", "Other program", "-geometry", "80x24+380+330"},
                            (Dir / "xterm.log").string()));
  TOtherProgram yad(Spawn("/usr/bin/yad", {"--title=Dialog", "--text=over the card", "--posx=560", "--posy=420",
                                           "--width=500", "--height=350"},
                          (Dir / "yad.log").string()));
  Window card = 0, other = 0, dialog = 0;
  ASSERT_TRUE(WaitFor([&] { return (card = CardOf(Card)) != 0 && Viewable(card); }, 30)) << "no card";
  ASSERT_TRUE(WaitFor([&] { return (other = FindTop("Other program")) != 0 && Viewable(other); }, 20)) << "no xterm";
  ASSERT_TRUE(WaitFor([&] { return (dialog = FindTop("Dialog")) != 0 && Viewable(dialog); }, 20)) << "no yad";
  // A point of each window that neither the card nor the other covers.
  auto [cx, cy] = Origin(card);
  const XWindowAttributes size = Attributes(card);
  auto [ox, oy] = Origin(other);
  auto [dx, dy] = Origin(dialog);
  const XWindowAttributes dialogSize = Attributes(dialog);
  const std::pair<int, int> onOther{ox + 20, oy + 20}, onDialog{dx + dialogSize.width - 20, dy + dialogSize.height - 60};
  ASSERT_LT(onOther.first, cx);
  ASSERT_GT(onDialog.first, ox + Attributes(other).width);
  ASSERT_GT(onDialog.first, cx + size.width);
  int samples = 0;
  std::vector<int> under;
  for (int click = 0; click < 24; ++click) {
    const bool first = click % 2 == 0;
    const auto [px, py] = first ? onOther : onDialog;
    const Window clicked = TopOf(first ? other : dialog);
    const auto at = hktest::Clock::now();
    Click(px, py, 1);
    ++samples;
    // A refresh holds the program for its fades (a few tenths of a second):
    // the answer may wait for them, no longer.
    if (!WaitFor([&] { return Viewable(card) && StackPos(card) > StackPos(clicked); }, 1)) under.push_back(click);
    std::this_thread::sleep_until(at + std::chrono::milliseconds(550));
  }
  std::string clicks;
  for (int c : under) clicks += " " + std::to_string(c + 1);
  EXPECT_TRUE(under.empty()) << "the card lay under the clicked window a second after " << under.size() << " of "
                             << samples << " clicks:" << clicks;
}

}  // namespace
