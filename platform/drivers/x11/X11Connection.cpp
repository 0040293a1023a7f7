#include "platform/drivers/x11/X11Connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/Session.h"

namespace hkx11 {

namespace {
int QuietIOError(Display*) { return 0; }

// What is written on standard error while it lives. A server that refuses
// a connection gives its reason, and Xlib (through xcb) writes that reason
// there and nothing else; where no server answered (none is listening yet,
// or one resetting closed the connection) it writes nothing. Only the
// start's thread runs when the display is opened, so nothing else is
// caught. Where standard error cannot be taken over, nothing is caught.
class TErrorOutput {
 public:
  TErrorOutput() {
    int fds[2];
    // Not blocking: a reason longer than a pipe holds is cut, never waited on.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    std::fflush(stderr);
    FSaved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (FSaved < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
      if (FSaved >= 0) ::close(FSaved);
      FSaved = -1;
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    ::close(fds[1]);
    FRead = fds[0];
  }
  TErrorOutput(const TErrorOutput&) = delete;
  TErrorOutput& operator=(const TErrorOutput&) = delete;
  ~TErrorOutput() { End(); }

  // Gives standard error back; what was written meanwhile.
  std::string End() {
    std::string text;
    if (FRead < 0) return text;
    std::fflush(stderr);
    ::dup2(FSaved, STDERR_FILENO);
    ::close(FSaved);
    char buffer[512];
    ssize_t n;
    while ((n = ::read(FRead, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(FRead);
    FRead = -1;
    return text;
  }

 private:
  int FSaved = -1, FRead = -1;
};

// The text on one line: its runs of white space one blank each.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line += blank ? ' ' : c;
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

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
    TErrorOutput output;
    Display* d = XOpenDisplay(shown.c_str());
    const std::string said = output.End();
    if (d != nullptr) {
      if (!said.empty()) std::fputs(said.c_str(), stderr);
      return d;
    }
    // The server answered with a refusal (no authorisation, too many
    // clients): trying again gets the same answer. Said once, with the
    // display's name.
    if (const std::string reason = OneLine(said); !reason.empty()) {
      if (failure) *failure = "cannot open display \"" + shown + "\": the server refused the connection: " + reason;
      return nullptr;
    }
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
