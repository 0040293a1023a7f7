/*
 * Describes a top-level window's owner to window managers and answers their liveness pings.
 * ProgramName resolves the executable's file name once; SetWindowIdentity uses it for WM_CLASS
 * beside host and pid.
 */
#include "platform/drivers/x11/X11Identity.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace hkx11 {

std::string ProgramName() {
  // Computed on the first call only; later calls return the cached string.
  static const std::string name = [] {
    std::string path;
    char buf[PATH_MAX];
    // readlink does not terminate the buffer, so only n bytes are taken.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) path.assign(buf, static_cast<size_t>(n));
    // An executable replaced while it runs is still the same program.
    const std::string deleted = " (deleted)";
    // For example "/usr/bin/app (deleted)" becomes "/usr/bin/app".
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    // With no slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string base = path.substr(path.find_last_of('/') + 1);
    if (base.empty() && program_invocation_short_name != nullptr) base = program_invocation_short_name;
    return base.empty() ? std::string("hanakumo") : base;
  }();
  return name;
}

void SetWindowIdentity(Display* d, Window w) {
  std::string name = ProgramName();
  XClassHint cls{name.data(), name.data()};
  XSetClassHint(d, w, &cls);
  char host[HOST_NAME_MAX + 1] = {};
  // One byte is kept back so a truncated name still ends in zero.
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != 0) {
    char* list[] = {host};
    XTextProperty text{};
    if (XStringListToTextProperty(list, 1, &text)) {
      XSetWMClientMachine(d, w, &text);
      XFree(text.value);
    }
  }
  // Format-32 properties are passed as an array of long.
  long pid = static_cast<long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
}

bool AnswerPing(Display* d, Window root, const XClientMessageEvent& e) {
  if (e.message_type != XInternAtom(d, "WM_PROTOCOLS", False) || e.format != 32 ||
      static_cast<Atom>(e.data.l[0]) != XInternAtom(d, "_NET_WM_PING", False))
    return false;
  XEvent pong{};
  pong.xclient = e;
  // Only the target window changes; the rest of the message goes back as received.
  pong.xclient.window = root;
  XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
  XFlush(d);
  return true;
}

}  // namespace hkx11
