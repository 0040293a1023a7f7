// The display's connection, and its loss. Xlib notices a lost connection
// inside whichever request met it, and the Display is unusable from then
// on: every request after it only fills the output buffer, until one finds
// no room and Xlib hands back no request at all (a crash in the next
// call). So once lost, nothing more is sent on it.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <string>
#include <thread>

namespace hkx11 {

// Opens the display `name` (DISPLAY's when empty). A server that is still
// starting, or resetting as its last client left, takes no connection for
// a moment: an open that no server answered is tried again until
// `patience` has passed. A refusal the server answers (no authorisation)
// is final at once. nullptr when it never opened, with why in `failure`.
Display* OpenDisplay(const std::string& name, std::chrono::milliseconds patience, std::string* failure);

class TConnectionWatch {
 public:
  // Takes over the connection's IO error exit: no report and no exit from
  // inside Xlib; the session ends in order instead.
  explicit TConnectionWatch(Display* d);
  TConnectionWatch(const TConnectionWatch&) = delete;
  TConnectionWatch& operator=(const TConnectionWatch&) = delete;
  bool Lost() const { return FLost.load(std::memory_order_relaxed); }

  // Runs `call`, Xlib calls that may wait inside Xlib for news from the
  // server (an input method's answer). Such a wait loops for good on a
  // connection lost meanwhile, as Xlib expects its IO error exit never to
  // return; the loss ends the wait here instead, and Guarded says false.
  // The loss leaves `call` at once: it may hold nothing that needs freeing.
  template <typename F>
  bool Guarded(F&& call) {
    if (Lost()) return false;
    TEscape escape{FEscape, std::this_thread::get_id(), {}};
    FEscape = &escape;
    if (sigsetjmp(escape.Jump, 0) != 0) {
      FEscape = escape.Outer;
      return false;
    }
    call();
    FEscape = escape.Outer;
    return !Lost();
  }

 private:
  struct TEscape {
    TEscape* Outer;
    std::thread::id Thread;
    sigjmp_buf Jump;
  };
  static void OnLost(Display* d, void* self);
  std::atomic<bool> FLost{false};
  TEscape* FEscape = nullptr;
};

}  // namespace hkx11
