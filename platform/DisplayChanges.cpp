#include "platform/DisplayChanges.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Messages.h"
#include "platform/SystemInfo.h"
#include "platform/Window.h"
#include "platform/WindowInternals.h"
#include "platform/Windows.h"
#include "platform/gdi/Gdi.h"

namespace {

// How long after a change of the screen a window manager's placements are
// still taken for news of the old screen. Long enough for one that takes
// every window on again on a loaded machine, short enough that a window it
// puts off the screen later on purpose (a page of fvwm's desktop) stays there.
constexpr uint64_t kSettleMs = 5000;
// A window manager that keeps putting the window back off the screen has the
// last word: it is brought back this many times at most.
constexpr int kMostBringBacks = 3;

struct TKept {
  HWND Hwnd = nullptr;
  DWORD ThreadId = 0;
  int BroughtBack = 0;
  // Where we put it last; empty while we have not.
  RECT Placed{};
};

std::mutex gLock;
// Until when (real time) the windows below are looked at again; 0: not at all.
std::atomic<uint64_t> gSettleUntil{0};
std::vector<TKept> gKept;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Where the window should be: moved the least to lie inside the work area
// (one larger than it keeps its top left corner in it, where its caption
// is), if it lies wholly off the screen, or still where we put it and the
// work area has shrunk since (a window manager publishes its own later). The
// place it has where it may stay.
RECT Wanted(const RECT& r, const RECT& placed) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  RECT work{0, 0, sw, sh};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const bool off = r.right <= 0 || r.bottom <= 0 || r.left >= sw || r.top >= sh;
  if (!off && !Same(r, placed)) return r;
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  const LONG x = std::clamp(r.left, work.left, std::max(work.left, work.right - w));
  const LONG y = std::clamp(r.top, work.top, std::max(work.top, work.bottom - h));
  return RECT{x, y, x + w, y + h};
}

// The window's entry, made when it has none; gLock held.
std::vector<TKept>::iterator Kept(HWND hwnd) {
  auto it = std::find_if(gKept.begin(), gKept.end(), [&](const TKept& k) { return k.Hwnd == hwnd; });
  return it != gKept.end() ? it : gKept.insert(gKept.end(), TKept{hwnd, GetCurrentThreadId(), 0, RECT{}});
}

void LookAgain(HWND hwnd) {
  RECT placed{};
  {
    std::lock_guard<std::mutex> guard(gLock);
    placed = Kept(hwnd)->Placed;
  }
  RECT r{};
  if (!IsWindowVisible(hwnd) || IsIconic(hwnd) || IsZoomed(hwnd) || !GetWindowRect(hwnd, &r)) return;
  const RECT want = Wanted(r, placed);
  if (Same(want, r)) return;
  {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = Kept(hwnd);
    if (it->BroughtBack >= kMostBringBacks) return;
    ++it->BroughtBack;
    it->Placed = want;
  }
  SetWindowPos(hwnd, nullptr, want.left, want.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void AnnounceDisplayChange(int width, int height) {
  SetGdiScreenSize(width, height);
  {
    std::lock_guard<std::mutex> guard(gLock);
    // The windows that answer this change by default sign up again.
    gKept.clear();
    gSettleUntil = hkwin::RealNowMs() + kSettleMs;
  }
  PostMessageA(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void AnnounceWorkAreaChange() { PostMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0); }

void BringBackOntoTheScreen(HWND hwnd) { LookAgain(hwnd); }

void KeepWindowsOnTheScreen() {
  const uint64_t until = gSettleUntil.load();
  if (until == 0) return;
  std::vector<HWND> mine;
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (hkwin::RealNowMs() >= until) {
      gKept.clear();
      gSettleUntil = 0;
      return;
    }
    const DWORD self = GetCurrentThreadId();
    for (const TKept& k : gKept)
      if (k.ThreadId == self) mine.push_back(k.Hwnd);
  }
  for (HWND hwnd : mine)
    if (IsWindow(hwnd)) LookAgain(hwnd);
}
