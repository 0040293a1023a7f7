// The nudge that wakes an input-method server leaving a call of ours
// waiting, seen from the server's side: a window of the test's stands for
// the server's, and the messages that reach it are counted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/drivers/x11/X11ServerNudge.h"
// Xlib's macros clash with GoogleTest's names: it comes last.
#include <X11/Xlib.h>

namespace {

using hkx11::TServerNudge;
using Clock = std::chrono::steady_clock;

class X11ServerNudgeTest : public ::testing::Test {
 protected:
  Display* D = nullptr;
  Window Server = None;
  Atom Nudge = None;
  std::string DisplayName;

  void SetUp() override {
    const char* display = std::getenv("HANAKUMO_TEST_DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "HANAKUMO_TEST_DISPLAY is not set";
    DisplayName = display;
    D = XOpenDisplay(display);
    ASSERT_NE(D, nullptr);
    // Made, never shown: a server's window is an unmapped one.
    Server = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
    Nudge = XInternAtom(D, TServerNudge::kMessage, False);
    XSync(D, False);
  }
  void TearDown() override {
    if (D == nullptr) return;
    XDestroyWindow(D, Server);
    XCloseDisplay(D);
  }

  // The nudges that reach the server's window within `span`.
  int NudgesWithin(std::chrono::milliseconds span) {
    int n = 0;
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
      XEvent ev;
      while (XCheckTypedWindowEvent(D, Server, ClientMessage, &ev))
        if (ev.xclient.message_type == Nudge) ++n;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return n;
  }
};

TEST_F(X11ServerNudgeTest, AServerThatLeavesACallWaitingIsWokenUntilTheCallIsOver) {
  TServerNudge nudge(DisplayName);
  nudge.Begin(Server);
  // Woken after the patience, and again while the call goes on.
  EXPECT_GE(NudgesWithin(TServerNudge::kPatience * 8), 2);
  nudge.End();
  // What was on its way when the call ended, then nothing more.
  NudgesWithin(TServerNudge::kPatience);
  EXPECT_EQ(NudgesWithin(TServerNudge::kPatience * 4), 0);
}

TEST_F(X11ServerNudgeTest, CallsAnsweredInTimeAndALocalMethodWakeNobody) {
  TServerNudge nudge(DisplayName);
  // A server that answers each call of a long run in time: each step is
  // news of it. (One nudge is allowed for a test thread held off the CPU
  // as long as the patience on a busy machine; a nudge at every patience
  // would be six.)
  const auto end = Clock::now() + TServerNudge::kPatience * 6;
  while (Clock::now() < end) {
    nudge.Begin(Server);
    std::this_thread::sleep_for(TServerNudge::kPatience / 25);
    nudge.End();
  }
  EXPECT_LE(NudgesWithin(TServerNudge::kPatience), 1);
  // A local input method has no server to wake, however long it takes.
  nudge.Begin(None);
  EXPECT_EQ(NudgesWithin(TServerNudge::kPatience * 4), 0);
  nudge.End();
}

TEST_F(X11ServerNudgeTest, ANestedCallKeepsTheServerAndAServerGoneIsNoHarm) {
  TServerNudge nudge(DisplayName);
  nudge.Begin(None);
  nudge.Begin(Server);
  EXPECT_GE(NudgesWithin(TServerNudge::kPatience * 3), 1);
  // The server's window goes mid-call: the nudges after it go nowhere.
  XDestroyWindow(D, Server);
  XSync(D, False);
  std::this_thread::sleep_for(TServerNudge::kPatience * 3);
  Server = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
  nudge.End();
  nudge.End();
  nudge.Stop();
}

}  // namespace
