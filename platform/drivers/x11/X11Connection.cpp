#include "platform/drivers/x11/X11Connection.h"

#include "platform/Session.h"

namespace hkx11 {

namespace {
int QuietIOError(Display*) { return 0; }
}  // namespace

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
