// The desktop's arithmetic: the work area a window manager publishes, kept
// to the screen; the one that docks' struts leave where no window manager
// publishes one; and where to ask for a framed window.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/drivers/x11/X11Desktop.h"

namespace {

using hkx11::FrameRequestOrigin;
using hkx11::ScreenLessStruts;
using hkx11::TFrameExtents;
using hkx11::TStrut;
using hkx11::WindowManagersWorkArea;

bool Equal(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(X11DesktopTest, TheWorkAreaIsTheScreenLessEachEdgesLargestStrut) {
  struct TCase {
    const char* Name;
    std::vector<TStrut> Struts;
    RECT Expected;
  } cases[] = {
      {"no dock", {}, {0, 0, 1280, 1024}},
      // awesome's bar: _NET_WM_STRUT_PARTIAL 0,0,21,0 with every range 0.
      {"a bar at the top", {{0, 0, 21, 0}}, {0, 21, 1280, 1024}},
      {"a panel below and a dock at the left", {{0, 0, 0, 30}, {48, 0, 0, 0}}, {48, 0, 1280, 994}},
      {"two panels at the top", {{0, 0, 20, 0}, {0, 0, 35, 0}}, {0, 35, 1280, 1024}},
      {"every edge", {{10, 20, 30, 40}}, {10, 30, 1260, 984}},
      {"a strut that reserves more than the screen", {{0, 0, 5000, 0}}, {0, 0, 1280, 1024}},
      {"struts that leave nothing between them", {{700, 600, 0, 0}}, {0, 0, 1280, 1024}},
      {"a strut below zero", {{-50, 0, 0, 0}}, {0, 0, 1280, 1024}},
  };
  for (const TCase& c : cases) {
    const RECT area = ScreenLessStruts(1280, 1024, c.Struts);
    EXPECT_TRUE(Equal(area, c.Expected)) << c.Name << ": " << area.left << "," << area.top << " - " << area.right
                                         << "," << area.bottom;
  }
}

// The screen has shrunk to 800 x 600 where the window manager may not have
// caught up with it yet.
TEST(X11DesktopTest, TheWindowManagersWorkAreaIsKeptToTheScreen) {
  struct TCase {
    const char* Name;
    std::vector<long> Areas;
    long Desktop;
    std::optional<RECT> Expected;
    bool Past;
  } cases[] = {
      {"none published", {}, 0, std::nullopt, false},
      {"cut short", {0, 0, 800}, 0, std::nullopt, false},
      {"inside the screen", {0, 25, 800, 575}, 0, RECT{0, 25, 800, 600}, false},
      {"left for the screen that was", {0, 0, 1280, 1024}, 0, RECT{0, 0, 800, 600}, true},
      {"a panel's room kept on the screen that was", {0, 0, 1160, 1024}, 0, RECT{0, 0, 800, 600}, true},
      {"the current desktop's", {0, 0, 1280, 1024, 0, 30, 800, 570}, 1, RECT{0, 30, 800, 600}, false},
      {"a desktop it has no area for takes the first", {0, 30, 800, 570}, 3, RECT{0, 30, 800, 600}, false},
      {"wholly past the screen", {900, 0, 380, 1024}, 0, std::nullopt, true},
      {"from above the screen's corner", {-20, -10, 500, 400}, 0, RECT{0, 0, 480, 390}, false},
  };
  for (const TCase& c : cases) {
    bool past = !c.Past;
    const std::optional<RECT> area = WindowManagersWorkArea(c.Areas, c.Desktop, 800, 600, &past);
    EXPECT_EQ(area.has_value(), c.Expected.has_value()) << c.Name;
    if (area && c.Expected) {
      EXPECT_TRUE(Equal(*area, *c.Expected)) << c.Name << ": " << area->left << "," << area->top << " - "
                                             << area->right << "," << area->bottom;
    }
    EXPECT_EQ(past, c.Past) << c.Name;
  }
}

TEST(X11DesktopTest, AFramedWindowIsAskedForWhereItsGravitysPointPutsItsFrame) {
  // awesome's frame: a border of 1 and a titlebar of 25.
  const TFrameExtents frame{1, 1, 25, 1};
  const POINT client{400, 300};
  struct TCase {
    int Gravity;
    POINT Expected;
  } cases[] = {
      {NorthWestGravity, {399, 275}},  // the frame's corner where the window's would be
      {ForgetGravity, {399, 275}},     // ICCCM's default
      {StaticGravity, {400, 300}},     // the window itself stays put
      {NorthGravity, {400, 275}},
      {CenterGravity, {400, 288}},
      {SouthEastGravity, {401, 301}},
  };
  for (const TCase& c : cases) {
    const POINT at = FrameRequestOrigin(client, frame, c.Gravity);
    EXPECT_EQ(at.x, c.Expected.x) << "gravity " << c.Gravity;
    EXPECT_EQ(at.y, c.Expected.y) << "gravity " << c.Gravity;
  }
  // No frame, nothing to account for.
  const POINT bare = FrameRequestOrigin(client, TFrameExtents{}, NorthWestGravity);
  EXPECT_EQ(bare.x, 400);
  EXPECT_EQ(bare.y, 300);
}

}  // namespace
