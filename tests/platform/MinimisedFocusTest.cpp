// The focus given to a window inside a minimised one (a long search's end
// focusing its result list): the window stays minimised and inactive, the
// display is asked for nothing, and the focus waits for the restore, with
// or without a window manager that minimises and restores it.
#include <memory>

#include "WindowTestUtil.h"
#include "platform/Driver.h"
#include "platform/WindowInternals.h"

namespace {

// A display that records what the program asks of it; with a window
// manager, a minimise is its answer (the test gives it), not the request.
class TRecordingDriver : public TPlatformDriver {
 public:
  explicit TRecordingDriver(bool windowManager) : WindowManager(windowManager) {}
  const char* Name() const override { return "headless"; }
  void ScreenSize(int* width, int* height) override {
    *width = 1280;
    *height = 1024;
  }
  void WindowShown(HWND, bool shown) override { Asked += shown ? "show " : "hide "; }
  bool WindowMinimized(HWND, bool minimized) override {
    Asked += minimized ? "minimise " : "restore ";
    return minimized && WindowManager;
  }
  void WindowActivated(HWND) override { Asked += "activate "; }
  bool WindowManager;
  std::string Asked;
};

class MinimisedFocusTest : public PlatformTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    auto driver = std::make_unique<TRecordingDriver>(GetParam());
    Display = driver.get();
    hkwin::ReplaceDriver(std::move(driver));
  }
  void TearDown() override {
    PlatformTest::TearDown();
    hkwin::ReplaceDriver(MakeHeadlessDriver());
  }
  bool UnderWindowManager() const { return GetParam(); }
  void Minimise(HWND h) {
    ShowWindow(h, SW_MINIMIZE);
    if (UnderWindowManager()) hkwin::SetMinimizedFromDriver(h, true);
  }
  // A taskbar's restore: the program's own without a window manager; with
  // one, it maps the window and then gives it the keyboard.
  void Restore(HWND h) {
    if (!UnderWindowManager()) {
      ShowWindow(h, SW_RESTORE);
      return;
    }
    hkwin::SetMinimizedFromDriver(h, false);
    hkwin::ActivateInternal(h, WA_ACTIVE, true);
  }
  TRecordingDriver* Display = nullptr;
};

TEST_P(MinimisedFocusTest, FocusGivenWhileMinimisedWaitsForTheRestore) {
  HWND a = MakeTop(0, 0, 300, 200, WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX);
  HWND edit = MakeChild(a, 0, 0, 100, 20);
  HWND list = MakeChild(a, 0, 30, 100, 100);
  HWND gone = MakeChild(a, 0, 140, 100, 20);
  SetFocus(edit);
  ASSERT_EQ(GetActiveWindow(), a);

  Minimise(a);
  ASSERT_TRUE(IsIconic(a));
  ASSERT_EQ(GetFocus(), nullptr);
  Display->Asked.clear();
  MessageLog().clear();
  SetFocus(gone);
  SetFocus(list);
  EXPECT_TRUE(IsIconic(a));
  EXPECT_NE(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(Display->Asked, "") << "the display was asked to bring the window back";
  for (UINT msg : {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_SIZE, WM_SHOWWINDOW})
    EXPECT_TRUE(Logged(msg).empty()) << "message " << msg << " while minimised";

  // The latest focus asked for is the one given.
  Restore(a);
  EXPECT_FALSE(IsIconic(a));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), list);

  // A window that went meanwhile leaves the focus to the restored window.
  Minimise(a);
  SetFocus(gone);
  DestroyWindow(gone);
  Restore(a);
  EXPECT_EQ(GetFocus(), a);
  DestroyWindow(a);
}

INSTANTIATE_TEST_SUITE_P(, MinimisedFocusTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "UnderAWindowManager" : "WithoutAWindowManager");
});

}  // namespace
