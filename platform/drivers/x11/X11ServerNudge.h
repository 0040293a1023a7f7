// An input-method server may leave a message of ours unread. fcitx5
// (5.0.21) reads the keymap back with round trips whenever the keyboard
// changes (at its own start too), and what comes meanwhile waits in a queue
// of its own until its next message wakes it. A call of ours that waits for
// its answer then would wait for good, and the program with it. While such
// a call has waited longer than a server ever takes to answer, a thread of
// ours sends the server a message that means nothing to it, on a
// connection of its own, and again each time as long, until the call is
// over: woken, the server reads what it has.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace hkx11 {

class TServerNudge {
 public:
  // How long a call waits before the server is woken.
  static constexpr std::chrono::milliseconds kPatience{250};
  // The message's type, which no server knows.
  static constexpr const char* kMessage = "HK_INPUT_METHOD_NUDGE";

  explicit TServerNudge(std::string displayName) : FDisplayName(std::move(displayName)) {}
  ~TServerNudge() { Stop(); }
  TServerNudge(const TServerNudge&) = delete;
  TServerNudge& operator=(const TServerNudge&) = delete;

  // A call that waits on the server whose window is `server` begins (None:
  // a local input method, with no server to wake), or is over. Calls may
  // nest; each step of them is news that the server answers.
  void Begin(Window server);
  void End();
  // No more nudges (the display's connection is lost, or we are ending).
  void Stop();

 private:
  void Run();

  const std::string FDisplayName;
  std::mutex FMutex;
  std::condition_variable FChanged;
  int FDepth = 0;
  Window FServer = None;
  unsigned long FStep = 0;
  bool FStopped = false;
  // Started at the first wait on a server.
  std::thread FThread;
};

}  // namespace hkx11
