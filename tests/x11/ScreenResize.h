// The screen of a test display made smaller or larger through RandR, as
// `xrandr` does on a real one. Xvfb lists one mode, its start size, and
// lets the screen shrink below that: a mode of the new size is made,
// given to the one output and its CRTC, and the screen takes its size.
// The mode lives as long as the connection that made it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <string>

namespace hktest {

// The root window's size as the server has it now (Xlib's DisplayWidth
// keeps the size the connection was opened with).
inline std::pair<int, int> RootSize(Display* d) {
  Window root;
  int x, y;
  unsigned w = 0, h = 0, border, depth;
  XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &w, &h, &border, &depth);
  return {static_cast<int>(w), static_cast<int>(h)};
}

// Gives the screen of `d` the size `width` x `height`; an empty string on
// success, else what went wrong.
inline std::string ResizeScreen(Display* d, int width, int height) {
  const Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResources(d, root);
  if (res == nullptr || res->noutput < 1 || res->ncrtc < 1) {
    if (res) XRRFreeScreenResources(res);
    return "the display has no RandR output";
  }
  RRMode mode = 0;
  for (int i = 0; i < res->nmode && mode == 0; ++i)
    if (static_cast<int>(res->modes[i].width) == width && static_cast<int>(res->modes[i].height) == height)
      mode = res->modes[i].id;
  RROutput output = res->outputs[0];
  if (mode == 0) {
    std::string name = std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo info{};
    info.width = static_cast<unsigned>(width);
    info.height = static_cast<unsigned>(height);
    info.dotClock = 60ul * static_cast<unsigned long>(width + 64) * static_cast<unsigned long>(height + 8);
    info.hSyncStart = static_cast<unsigned>(width + 16);
    info.hSyncEnd = static_cast<unsigned>(width + 48);
    info.hTotal = static_cast<unsigned>(width + 64);
    info.vSyncStart = static_cast<unsigned>(height + 1);
    info.vSyncEnd = static_cast<unsigned>(height + 4);
    info.vTotal = static_cast<unsigned>(height + 8);
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    mode = XRRCreateMode(d, root, &info);
    XRRAddOutputMode(d, output, mode);
  }
  const auto [oldWidth, oldHeight] = RootSize(d);
  const bool grows = width > oldWidth || height > oldHeight;
  // Millimetres at 96 dpi.
  const int mmWidth = width * 254 / 960, mmHeight = height * 254 / 960;
  // The screen is never smaller than what the CRTC shows: as xrandr does,
  // a larger screen comes before the mode, and a smaller one between the
  // CRTC going dark and showing the mode (a moment with no monitor, which
  // some window managers answer by taking every window on again).
  if (grows) {
    XRRSetScreenSize(d, root, width, height, mmWidth, mmHeight);
  } else {
    XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(d, root, width, height, mmWidth, mmHeight);
  }
  const Status set = XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
  XRRFreeScreenResources(res);
  XSync(d, False);
  if (set != RRSetConfigSuccess) return "the CRTC refused the mode";
  const auto [nowWidth, nowHeight] = RootSize(d);
  if (nowWidth != width || nowHeight != height)
    return "the screen is " + std::to_string(nowWidth) + " x " + std::to_string(nowHeight);
  return "";
}

}  // namespace hktest
