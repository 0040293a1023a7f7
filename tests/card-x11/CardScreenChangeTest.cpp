// The card when the screen changes under it: made smaller (a laptop's
// lid, a projector), the screen has the card inside it at once; grown
// back, it has the card at the user's point again, which config.ini keeps
// as it was. With or without a window manager, one that publishes the
// work area (openbox) or one that does not (i3).
#include "tests/card-x11/CardDisplayFixture.h"
#include "tests/x11/ScreenResize.h"

namespace {

using hktest::TWindowManager;

class CardScreenChangeTest : public hktest::UnderEachWindowManager<> {
 protected:
  // The card lies whole inside a screen `width` x `height`.
  bool InsideScreen(Window card, int width, int height) {
    const auto [x, y] = Origin(card);
    const XWindowAttributes a = Attributes(card);
    return x >= 0 && y >= 0 && x + a.width <= width && y + a.height <= height;
  }
  std::string Where(Window card) {
    const auto [x, y] = Origin(card);
    const XWindowAttributes a = Attributes(card);
    return std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(a.width) + " x " +
           std::to_string(a.height);
  }
};

TEST_P(CardScreenChangeTest, AShrunkScreenHasTheCardInsideAndAScreenGrownBackHasItAtItsPoint) {
  WriteConfig("FirstRun=0\nResizingPointX=1150\nResizingPointY=500\nResizingFrom=0\n");
  StartCard();
  Window card = 0;
  ASSERT_TRUE(WaitFor([&] { return (card = FindTop("Card")) != 0 && Viewable(card); }, 30)) << "no card";
  const std::pair<int, int> before = Origin(card);
  ASSERT_GT(before.first + Attributes(card).width, 800) << "not a card the smaller screen leaves out";

  ASSERT_EQ(hktest::ResizeScreen(D, 800, 600), "");
  EXPECT_TRUE(WaitFor([&] { return InsideScreen(card, 800, 600); }, 1)) << "the card is at " << Where(card);

  ASSERT_EQ(hktest::ResizeScreen(D, 1280, 1024), "");
  EXPECT_TRUE(WaitFor([&] { return Origin(card) == before; }, 1))
      << "the card is at " << Where(card) << ", it was at " << before.first << ", " << before.second;

  // A logout's end saves config.ini.
  kill(Card, SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return Exited(); }, 10)) << "the program did not end";
  const std::string config = ReadConfig();
  EXPECT_NE(config.find("ResizingPointX=1150\n"), std::string::npos) << config;
  EXPECT_NE(config.find("ResizingPointY=500\n"), std::string::npos) << config;
}

INSTANTIATE_TEST_SUITE_P(Desktops, CardScreenChangeTest,
                         ::testing::Values(TWindowManager::NoWindowManager, TWindowManager::I3,
                                           TWindowManager::Openbox),
                         hktest::ManagerName);

}  // namespace
