#include "platform/drivers/x11/X11Connection.h"

#include <algorithm>

#include "platform/Session.h"

namespace hkx11 {

namespace {
int QuietIOError(Display*) { return 0; }
}  // namespace

Display* OpenDisplay(const std::string& name, std::chrono::milliseconds patience, std::string* failure) {
  const std::string shown = XDisplayName(name.empty() ? nullptr : name.c_str());
  if (shown.empty()) {
    if (failure) *failure = "DISPLAY is not set";
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause{25};
  for (;;) {
    if (Display* d = XOpenDisplay(shown.c_str())) return d;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(400));
  }
  if (failure) *failure = "cannot open display \"" + shown + "\"";
  return nullptr;
}

TConnectionWatch::TConnectionWatch(Display* d) {
  XSetIOErrorHandler(QuietIOError);
  XSetIOErrorExitHandler(d, OnLost, this);
}

void TConnectionWatch::OnLost(Display*, void* self) {
  auto* watch = static_cast<TConnectionWatch*>(self);
  if (!watch->FLost.exchange(true)) RequestSessionEnd();
  // Met inside a wait of Xlib's, which never ends once this returns: back
  // out of it, as an IO error handler does that must not exit.
  if (TEscape* escape = watch->FEscape; escape != nullptr && escape->Thread == std::this_thread::get_id())
    siglongjmp(escape->Jump, 1);
}

}  // namespace hkx11
