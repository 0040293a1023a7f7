#include "platform/DisplayChanges.h"

#include <algorithm>

#include "platform/Messages.h"
#include "platform/SystemInfo.h"
#include "platform/Windows.h"
#include "platform/gdi/Gdi.h"

void AnnounceDisplayChange(int width, int height) {
  SetGdiScreenSize(width, height);
  PostMessageA(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void AnnounceWorkAreaChange() { PostMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0); }

void BringBackOntoTheScreen(HWND hwnd) {
  if (!IsWindowVisible(hwnd) || IsIconic(hwnd) || IsZoomed(hwnd)) return;
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (r.right > 0 && r.bottom > 0 && r.left < sw && r.top < sh) return;
  RECT work{0, 0, sw, sh};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Moved the least to lie inside; one larger than the work area keeps its
  // top left corner in it, where its caption is.
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  const LONG x = std::clamp(r.left, work.left, std::max(work.left, work.right - w));
  const LONG y = std::clamp(r.top, work.top, std::max(work.top, work.bottom - h));
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
