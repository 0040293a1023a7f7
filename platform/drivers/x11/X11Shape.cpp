/*
 * Turns a surface's alpha into X shape rectangles, sets a window's bounding and input shapes only
 * when they change, and follows the compositor selection's owner. A compositor that appears counts
 * only after a settle time: Composites stays false until then, and Settled reports the end once.
 */
#include "platform/drivers/x11/X11Shape.h"

#include <X11/extensions/shape.h>

#include <algorithm>
#include <string>

namespace hkx11 {

namespace {
// How long a compositor that came is given to redirect and paint.
constexpr std::chrono::milliseconds kSettleTime{400};
}  // namespace

std::vector<XRectangle> AlphaRegion(const TSurface& surface, uint32_t minAlpha) {
  std::vector<XRectangle> out;
  // Rectangles that reach the row above, in order of x: an equal run below
  // one of them grows it instead of starting a new one.
  std::vector<size_t> open, next;
  // XRectangle coordinates are shorts, so rows and columns past 32767 are not scanned.
  const int width = std::min(surface.Width, 32767), height = std::min(surface.Height, 32767);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = surface.Row(y);
    next.clear();
    size_t k = 0;
    for (int x = 0; x < width;) {
      while (x < width && (row[x] >> 24) < minAlpha) ++x;
      if (x == width) break;
      const int start = x;
      while (x < width && (row[x] >> 24) >= minAlpha) ++x;
      while (k < open.size() && out[open[k]].x < start) ++k;
      // Example: a run from x=2 to x=4 on rows 0 and 1 becomes one rectangle {2, 0, 3, 2}, not
      // two.
      if (k < open.size() && out[open[k]].x == start && out[open[k]].width == x - start) {
        ++out[open[k]].height;
        next.push_back(open[k]);
        continue;
      }
      next.push_back(out.size());
      out.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y), static_cast<unsigned short>(x - start), 1});
    }
    // Rectangles not continued in this row stop growing.
    open.swap(next);
  }
  return out;
}

void TWindowShapes::Set(Display* d, Window x, int kind, bool whole, std::vector<XRectangle> rects, TOne& was) {
  auto same = [](const XRectangle& a, const XRectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  // The same kind and the same rectangles as last time send no request.
  if (was.Known && was.Whole == whole &&
      std::equal(rects.begin(), rects.end(), was.Rects.begin(), was.Rects.end(), same))
    return;
  // A None mask with ShapeSet gives back the window's plain rectangular shape.
  if (whole) XShapeCombineMask(d, x, kind, 0, 0, None, ShapeSet);
  else XShapeCombineRectangles(d, x, kind, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet, Unsorted);
  was.Known = true;
  was.Whole = whole;
  was.Rects = std::move(rects);
}

void TWindowShapes::Apply(Display* d, Window x, const TShapePlan& plan, const TSurface* surface) {
  auto one = [&](TShapePlan::TKind kind, uint32_t minAlpha, int which, TOne& was) {
    // Alpha without a surface falls back to the whole window.
    if (kind == TShapePlan::Alpha && surface == nullptr) kind = TShapePlan::Whole;
    Set(d, x, which, kind == TShapePlan::Whole,
        kind == TShapePlan::Alpha ? AlphaRegion(*surface, minAlpha) : std::vector<XRectangle>{}, was);
  };
  one(plan.Bounding, plan.BoundingFrom, ShapeBounding, FBounding);
  // Any pixel that is not fully transparent takes input.
  one(plan.Input, 1, ShapeInput, FInput);
}

TCompositorWatch::TCompositorWatch(Display* d, int screen) : FOwner(d, screen, "_NET_WM_CM_S") { Refresh(); }

void TCompositorWatch::Refresh() { FRunning = FOwner.Refresh(); }

bool TCompositorWatch::Handle(const XEvent& ev) {
  if (!FOwner.Handle(ev)) return false;
  FollowOwner();
  return true;
}

bool TCompositorWatch::TakeNews() {
  if (!FOwner.TakeNews()) return false;
  FollowOwner();
  return true;
}

// A compositor that came has its moment to settle; one that went is
// believed at once.
void TCompositorWatch::FollowOwner() {
  const bool was = FRunning;
  FRunning = FOwner.Owned();
  // News of an owner is checked again with the server before it counts.
  if (FRunning) Refresh();
  if (FRunning && !was) {
    FSettling = true;
    FSettledAt = std::chrono::steady_clock::now() + kSettleTime;
  }
  if (!FRunning) FSettling = false;
}

bool TCompositorWatch::Composites() const {
  return FRunning && (!FSettling || std::chrono::steady_clock::now() >= FSettledAt);
}

bool TCompositorWatch::Settled() {
  // Reports true at most once per settle, because the flag is cleared on the first call past the
  // deadline.
  if (!FSettling || std::chrono::steady_clock::now() < FSettledAt) return false;
  FSettling = false;
  return FRunning;
}

int TCompositorWatch::SettleLeftMs() const {
  // -1 means no settle is pending; a deadline already passed gives 0.
  if (!FSettling) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FSettledAt - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace hkx11
