// The stacking policy on its own, fed the events a server would send: which
// restacks keep a stay-on-top window above other programs' ordinary windows
// without passing over their override-redirect ones (window managers'
// frames apart), and how the picture of the root's children follows
// events, our own echoes among them. The same policy on a real server with
// real clients is tests/card-x11's.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/drivers/x11/X11Stacking.h"

namespace {

using hkx11::TKeptWindow;
using hkx11::TRestack;
using hkx11::TRootStack;

constexpr Window kRoot = 1;

XEvent Created(Window w, bool overrideRedirect, unsigned long serial = 1) {
  XEvent ev{};
  ev.xcreatewindow.type = CreateNotify;
  ev.xcreatewindow.serial = serial;
  ev.xcreatewindow.parent = kRoot;
  ev.xcreatewindow.window = w;
  ev.xcreatewindow.override_redirect = overrideRedirect;
  return ev;
}
XEvent Mapped(Window w, bool overrideRedirect, unsigned long serial = 1) {
  XEvent ev{};
  ev.xmap.type = MapNotify;
  ev.xmap.serial = serial;
  ev.xmap.event = kRoot;
  ev.xmap.window = w;
  ev.xmap.override_redirect = overrideRedirect;
  return ev;
}
XEvent Configured(Window w, Window above, unsigned long serial, bool overrideRedirect = false) {
  XEvent ev{};
  ev.xconfigure.type = ConfigureNotify;
  ev.xconfigure.serial = serial;
  ev.xconfigure.event = kRoot;
  ev.xconfigure.window = w;
  ev.xconfigure.above = above;
  ev.xconfigure.override_redirect = overrideRedirect;
  return ev;
}

XEvent Unmapped(Window w) {
  XEvent ev{};
  ev.xunmap.type = UnmapNotify;
  ev.xunmap.event = kRoot;
  ev.xunmap.window = w;
  return ev;
}
XEvent Reparented(Window w, Window parent) {
  XEvent ev{};
  ev.xreparent.type = ReparentNotify;
  ev.xreparent.event = kRoot;
  ev.xreparent.window = w;
  ev.xreparent.parent = parent;
  return ev;
}
XEvent Destroyed(Window w) {
  XEvent ev{};
  ev.xdestroywindow.type = DestroyNotify;
  ev.xdestroywindow.event = kRoot;
  ev.xdestroywindow.window = w;
  return ev;
}

std::vector<Window> Order(const TRootStack& stack) {
  std::vector<Window> out;
  for (const auto& c : stack.Children()) out.push_back(c.Xid);
  return out;
}

// A root whose children (bottom first) are all mapped.
TRootStack StackOf(const std::vector<std::pair<Window, bool>>& children) {
  TRootStack stack;
  stack.Reset(kRoot);
  for (auto [w, overrideRedirect] : children) {
    stack.Follow(Created(w, overrideRedirect));
    stack.Follow(Mapped(w, overrideRedirect));
  }
  return stack;
}

void ExpectPlan(const std::vector<TRestack>& plan, const std::vector<TRestack>& expected) {
  ASSERT_EQ(plan.size(), expected.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].Xid, expected[i].Xid);
    EXPECT_EQ(plan[i].Sibling, expected[i].Sibling);
    EXPECT_EQ(plan[i].GoesAbove, expected[i].GoesAbove);
  }
}

struct TPlanCase {
  const char* Name;
  std::vector<std::pair<Window, bool>> Children;  // bottom first, all mapped
  std::vector<Window> Refused;                    // windows left be
  std::vector<TRestack> Expected;
  std::vector<Window> Frames;                     // each holds client 100 + its id
};

// The card is 10, its own dialog 11; 20s are other programs' ordinary
// windows, 30s their override-redirect ones (a menu, a locker, a card), 40s
// override-redirect frames of a window manager (icewm's, fluxbox's).
TEST(X11StackingTest, TheCardGoesJustAboveTheTopmostOrdinaryWindowAndNoHigher) {
  const std::vector<TPlanCase> cases = {
      {"in place", {{20, false}, {10, true}}, {}, {}},
      {"covered by an ordinary window", {{10, true}, {20, false}}, {}, {{10, 20, true}}},
      {"covered by an override-redirect window only", {{20, false}, {10, true}, {30, true}}, {}, {}},
      {"under a locker over an ordinary window", {{10, true}, {20, false}, {30, true}}, {}, {{10, 20, true}}},
      {"under another card", {{10, true}, {31, true}}, {}, {}},
      {"the window over it is left be", {{21, false}, {10, true}, {20, false}}, {20}, {}},
      {"left be, the next one down still counts", {{10, true}, {21, false}, {20, false}}, {20}, {{10, 21, true}}},
      {"covered by an override-redirect frame", {{10, true}, {40, true}}, {}, {{10, 40, true}}, {40}},
      {"under a menu over an override-redirect frame",
       {{40, true}, {10, true}, {41, true}, {30, true}},
       {},
       {{10, 41, true}},
       {40, 41}},
      {"over a frame, under another card", {{40, true}, {10, true}, {31, true}}, {}, {}, {40}},
      {"an override-redirect frame left be", {{20, false}, {10, true}, {40, true}}, {40}, {}, {40}},
  };
  for (const TPlanCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRootStack stack = StackOf(c.Children);
    for (Window f : c.Frames) stack.HoldsClient(f, 100 + f);
    std::vector<Window> asked;
    auto mayAnswer = [&](Window w) {
      asked.push_back(w);
      return std::find(c.Refused.begin(), c.Refused.end(), w) == c.Refused.end();
    };
    ExpectPlan(hkx11::PlanRestacks(stack, {TKeptWindow{10, {}, 0}}, mayAnswer), c.Expected);
  }
}

// Our own popups (a menu 50, its submenu 51) are kept windows too, and the
// program may have raised the card over them last (a refresh while the
// menu is open): they stay above the card, and are raised before it is, so
// the card never lies over an open menu between two requests.
TEST(X11StackingTest, OurOpenMenuStaysAboveTheCardAndIsRaisedFirst) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<Window, bool>> Children;  // bottom first, all mapped
    std::vector<TKeptWindow> Kept;                  // as the program last raised them
    std::vector<TRestack> Expected;
  };
  const TKeptWindow card{10, {}, 0}, menu{50, {}, 0, true}, submenu{51, {}, 0, true};
  const std::vector<TCase> cases = {
      {"the card raised last, under another window", {{10, true}, {20, false}, {50, true}}, {menu, card},
       {{10, 20, true}}},
      {"a panel raised over the menu", {{20, false}, {50, true}, {21, false}, {10, true}}, {menu, card},
       {{50, 10, true}}},
      {"menu and submenu under a window the card goes above",
       {{10, true}, {50, true}, {51, true}, {21, false}},
       {card, menu, submenu},
       {{50, 21, true}, {51, 50, true}, {10, 21, true}}},
      {"the card over its menu", {{50, true}, {10, true}}, {menu, card}, {{50, 10, true}}},
      {"all in place under a locker", {{20, false}, {10, true}, {50, true}, {30, true}}, {menu, card}, {}},
  };
  auto always = [](Window) { return true; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRootStack stack = StackOf(c.Children);
    const auto plan = hkx11::PlanRestacks(stack, c.Kept, always);
    ExpectPlan(plan, c.Expected);
    // Step by step, the card goes nowhere over a popup.
    unsigned long serial = 100;
    for (const TRestack& r : plan) {
      stack.Restacked(r.Xid, r.Sibling, r.GoesAbove, serial++);
      if (r.Xid != 10) continue;
      for (const TKeptWindow& k : c.Kept) {
        if (!k.Popup) continue;
        EXPECT_LT(stack.IndexOf(10), stack.IndexOf(k.Xid)) << "the card went over " << k.Xid;
      }
    }
    EXPECT_LT(stack.IndexOf(10), stack.IndexOf(50));
  }
}

TEST(X11StackingTest, TheCardsOwnWindowsFollowItAndAFramedDialogStaysAboveIt) {
  TRootStack stack;
  stack.Reset(kRoot);
  for (Window w : {11, 10, 20}) {
    stack.Follow(Created(w, w == 10));
    stack.Follow(Mapped(w, w == 10));
  }
  auto always = [](Window) { return true; };
  // Its dialog below it, both under another window: the card goes above
  // that window, the dialog just above the card.
  auto plan = hkx11::PlanRestacks(stack, {TKeptWindow{10, {11}, 0}}, always);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].Xid, 10u);
  EXPECT_EQ(plan[0].Sibling, 20u);
  EXPECT_EQ(plan[1].Xid, 11u);
  EXPECT_EQ(plan[1].Sibling, 10u);
  // A dialog framed by a window manager (frame 40) that keeps it above:
  // the card above the frame goes just below it.
  TRootStack framed;
  framed.Reset(kRoot);
  for (Window w : {20, 40, 10}) {
    framed.Follow(Created(w, w == 10));
    framed.Follow(Mapped(w, w == 10));
  }
  plan = hkx11::PlanRestacks(framed, {TKeptWindow{10, {}, 40}}, always);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].Xid, 10u);
  EXPECT_EQ(plan[0].Sibling, 40u);
  EXPECT_FALSE(plan[0].GoesAbove);
}

// A frame is known by the client it holds, whatever else happens to it,
// until the client goes back to the root; the window left then is no frame.
TEST(X11StackingTest, AFrameIsOrdinaryWhileItHoldsAClient) {
  TRootStack stack;
  stack.Reset(kRoot);
  for (Window w : {10, 40}) {
    stack.Follow(Created(w, true));
    stack.Follow(Mapped(w, true));
  }
  auto always = [](Window) { return true; };
  const std::vector<TKeptWindow> card{TKeptWindow{10, {}, 0}};
  EXPECT_TRUE(hkx11::PlanRestacks(stack, card, always).empty()) << "a window holding no client stays above";
  stack.HoldsClient(40, 140);
  stack.HoldsClient(40, 141);
  // Unmapped (minimised) and mapped again, restacked: still a frame.
  stack.Follow(Unmapped(40));
  stack.Follow(Mapped(40, true));
  stack.Follow(Configured(40, 10, 5, true));
  EXPECT_EQ(hkx11::PlanRestacks(stack, card, always).size(), 1u);
  // One client back to the root: the other still holds it a frame.
  stack.Follow(Reparented(140, kRoot));
  EXPECT_TRUE(stack.IsFrame(40));
  stack.Follow(Reparented(141, kRoot));
  EXPECT_FALSE(stack.IsFrame(40));
  EXPECT_TRUE(hkx11::PlanRestacks(stack, card, always).empty());
  // A frame that goes is forgotten, and so is what it held.
  stack.HoldsClient(40, 142);
  stack.Follow(Destroyed(40));
  EXPECT_FALSE(stack.IsFrame(40));
}

TEST(X11StackingTest, AnEchoOlderThanOurLastRestackIsNoNews) {
  TRootStack stack;
  stack.Reset(kRoot);
  for (Window w : {10, 20, 21}) {
    stack.Follow(Created(w, false));
    stack.Follow(Mapped(w, false));
  }
  // We raise 10 over 21 (request 50); the echo of an older restack of ours
  // (request 40, 10 over 20) arrives after that.
  stack.Restacked(10, 21, true, 50);
  EXPECT_EQ(Order(stack), (std::vector<Window>{20, 21, 10}));
  EXPECT_TRUE(stack.Follow(Configured(10, 20, 40)));
  EXPECT_EQ(Order(stack), (std::vector<Window>{20, 21, 10}));
  // Ours and newer: taken. Another client's: always taken.
  EXPECT_TRUE(stack.Follow(Configured(10, 20, 60)));
  EXPECT_EQ(Order(stack), (std::vector<Window>{20, 10, 21}));
  EXPECT_TRUE(stack.Follow(Configured(20, None, 30)));
  EXPECT_EQ(Order(stack), (std::vector<Window>{20, 10, 21}));
  EXPECT_TRUE(stack.Follow(Configured(21, None, 30)));
  EXPECT_EQ(Order(stack), (std::vector<Window>{21, 20, 10}));
  EXPECT_FALSE(stack.Stale());
  // A sibling never heard of: the picture must be read again.
  stack.Follow(Configured(20, 99, 70));
  EXPECT_TRUE(stack.Stale());
}

// A window manager restacks its frames one under the other just above the
// card (xfwm4 does at each click), and we raise the card over them before
// all of the news is in: the rest, older than our restack, leaves the
// card where the server put it, on top.
TEST(X11StackingTest, AnotherClientsRestackMadeBeforeOursIsTakenBeforeIt) {
  TRootStack stack;
  stack.Reset(kRoot);
  for (Window w : {30, 31, 10}) {
    stack.Follow(Created(w, false));
    stack.Follow(Mapped(w, false));
  }
  stack.Follow(Created(40, true));
  stack.Follow(Mapped(40, true));
  EXPECT_EQ(Order(stack), (std::vector<Window>{30, 31, 10, 40}));
  stack.Follow(Configured(31, 10, 40));
  EXPECT_EQ(Order(stack), (std::vector<Window>{30, 10, 31, 40}));
  stack.Restacked(10, 31, true, 50);
  stack.Follow(Configured(30, 10, 40));
  EXPECT_EQ(Order(stack), (std::vector<Window>{30, 31, 10, 40})) << "the server did the window manager's first";
  const std::vector<hkx11::TKeptWindow> card{hkx11::TKeptWindow{10, {}, 0}};
  EXPECT_TRUE(hkx11::PlanRestacks(stack, card, [](Window) { return true; }).empty());
  // The echo of ours, then a restack made after it: taken in turn.
  stack.Follow(Configured(10, 31, 50));
  EXPECT_EQ(Order(stack), (std::vector<Window>{30, 31, 10, 40}));
  stack.Follow(Configured(30, 10, 51));
  EXPECT_EQ(Order(stack), (std::vector<Window>{31, 10, 30, 40}));
  EXPECT_FALSE(stack.Stale());
}

TEST(X11StackingTest, AWindowThatKeepsComingBackIsLeftBeUntilItIsQuiet) {
  using hkx11::TCoverBackoff;
  using std::chrono::milliseconds;
  TCoverBackoff backoff;
  const auto t0 = TCoverBackoff::TClock::now();
  EXPECT_EQ(backoff.QuietLeftMs(t0), -1);
  for (int i = 0; i < TCoverBackoff::kAnswers; ++i) EXPECT_TRUE(backoff.Answer(20, t0 + milliseconds(100 * i)));
  EXPECT_FALSE(backoff.Answer(20, t0 + milliseconds(400)));
  EXPECT_TRUE(backoff.Answer(21, t0 + milliseconds(400))) << "another window is not held against";
  EXPECT_EQ(backoff.QuietLeftMs(t0 + milliseconds(400)), TCoverBackoff::kQuiet.count());
  // It keeps raising itself every half second for 15 s: never answered,
  // and the quiet starts again at each raise.
  auto t = t0 + milliseconds(400);
  for (int i = 1; i <= 30; ++i) {
    t = t0 + milliseconds(400 + 500 * i);
    backoff.Stirred(20, t);
    EXPECT_FALSE(backoff.TakeQuieted(t));
    EXPECT_FALSE(backoff.Answer(20, t)) << "raise " << i;
  }
  EXPECT_EQ(backoff.QuietLeftMs(t), TCoverBackoff::kQuiet.count());
  EXPECT_FALSE(backoff.TakeQuieted(t + TCoverBackoff::kQuiet - milliseconds(1)));
  EXPECT_FALSE(backoff.Answer(20, t + TCoverBackoff::kQuiet - milliseconds(1)));
  // Quiet: said once, and answered again.
  t += TCoverBackoff::kQuiet;
  EXPECT_EQ(backoff.QuietLeftMs(t), 0);
  EXPECT_TRUE(backoff.TakeQuieted(t));
  EXPECT_FALSE(backoff.TakeQuieted(t));
  EXPECT_EQ(backoff.QuietLeftMs(t), -1);
  EXPECT_TRUE(backoff.Answer(20, t));
  // Straight back over ours: left be at once, for twice as long.
  EXPECT_FALSE(backoff.Answer(20, t + milliseconds(50)));
  EXPECT_EQ(backoff.QuietLeftMs(t + milliseconds(50)), 2 * TCoverBackoff::kQuiet.count());
  // Stirring a window not left be changes nothing.
  backoff.Stirred(21, t);
  EXPECT_TRUE(backoff.Answer(21, t + milliseconds(60)));
  // Long after its last answer, it is forgiven: a few answers again.
  t += milliseconds(50) + 2 * TCoverBackoff::kQuiet;
  EXPECT_TRUE(backoff.TakeQuieted(t));
  t += TCoverBackoff::kForgiveAfter + milliseconds(1);
  for (int i = 0; i < TCoverBackoff::kAnswers; ++i) EXPECT_TRUE(backoff.Answer(20, t + milliseconds(10 * i)));
  // Answers spread out are no fight.
  TCoverBackoff slow;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(slow.Answer(20, t0 + milliseconds(1500 * i)));
}

// A window the user raises (a click, the window manager's activation) is
// answered however many restacks the window manager makes for it, even
// one left be before; one that then keeps raising itself is left be again.
TEST(X11StackingTest, AWindowTheUserRaisedIsAnsweredHoweverOftenItIsRestacked) {
  using hkx11::TCoverBackoff;
  using std::chrono::milliseconds;
  TCoverBackoff backoff;
  const auto t0 = TCoverBackoff::TClock::now();
  // Mapped over the card in two restacks, then activated: already a fourth
  // answer within the while.
  for (int i = 0; i < TCoverBackoff::kAnswers; ++i) EXPECT_TRUE(backoff.Answer(20, t0 + milliseconds(10 * i)));
  EXPECT_FALSE(backoff.Answer(20, t0 + milliseconds(300)));
  backoff.UserRaised(20, t0 + milliseconds(300));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(backoff.Answer(20, t0 + milliseconds(300 + 10 * i))) << "restack " << i;
  // Clicks a few seconds apart, each raising it twice.
  for (int click = 1; click <= 3; ++click) {
    const auto t = t0 + milliseconds(3000 * click);
    backoff.UserRaised(20, t);
    EXPECT_TRUE(backoff.Answer(20, t));
    EXPECT_TRUE(backoff.Answer(20, t + milliseconds(150)));
  }
  // Raising itself on and on after a click: answered only so often.
  const auto t = t0 + milliseconds(20000);
  backoff.UserRaised(20, t);
  int answered = 0;
  for (int i = 0; i < 1000; ++i) answered += backoff.Answer(20, t + milliseconds(i)) ? 1 : 0;
  EXPECT_EQ(answered, TCoverBackoff::kUserRaiseAnswers + TCoverBackoff::kAnswers);
  EXPECT_FALSE(backoff.Answer(20, t + TCoverBackoff::kUserRaise + milliseconds(1)));
}

}  // namespace
