// A window manager played by the test, on a connection and a thread of its
// own, so that what it does is exactly known: it frames each window it is
// asked to map (a title `Title` high and a rim `Rim` wide round it), or
// gives the window itself an X border `WindowBorder` wide, and publishes
// none of it (no _NET_FRAME_EXTENTS, no EWMH at all). It does what it is
// asked as ICCCM reads a request: the outer corner of what it holds the
// window in goes where the request says (NorthWest gravity).
#pragma once

#include <poll.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace hktest {

class TPlayedWindowManager {
 public:
  struct TLook {
    int Title = 0, Rim = 0, WindowBorder = 0;
  };

  TPlayedWindowManager() = default;
  TPlayedWindowManager(const TPlayedWindowManager&) = delete;
  TPlayedWindowManager& operator=(const TPlayedWindowManager&) = delete;
  ~TPlayedWindowManager() { Stop(); }

  // Takes the screen's redirection; an empty string on success.
  std::string Start(const std::string& display, TLook look) {
    FLook = look;
    FD = XOpenDisplay(display.c_str());
    if (FD == nullptr) return "cannot open " + display;
    FRoot = DefaultRootWindow(FD);
    XSelectInput(FD, FRoot, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(FD, False);
    FRun = true;
    FThread = std::thread([this] { Run(); });
    return "";
  }

  void Stop() {
    FRun = false;
    if (FThread.joinable()) FThread.join();
    if (FD != nullptr) XCloseDisplay(FD);
    FD = nullptr;
  }

 private:
  void Run() {
    while (FRun) {
      while (XPending(FD) > 0) {
        XEvent ev;
        XNextEvent(FD, &ev);
        if (ev.type == MapRequest) Manage(ev.xmaprequest.window);
        else if (ev.type == ConfigureRequest) Configure(ev.xconfigurerequest);
      }
      XFlush(FD);
      pollfd fd{ConnectionNumber(FD), POLLIN, 0};
      ::poll(&fd, 1, 20);
    }
  }

  bool Framing() const { return FLook.Title > 0 || FLook.Rim > 0; }

  void Manage(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(FD, w, &a)) return;
    if (FFrames.count(w) == 0 && Framing()) {
      // Where the window asked to be, the frame stands.
      const Window frame = XCreateSimpleWindow(FD, FRoot, a.x, a.y, static_cast<unsigned>(a.width + 2 * FLook.Rim),
                                               static_cast<unsigned>(a.height + FLook.Title + FLook.Rim), 0, 0, 0x404040);
      XSelectInput(FD, frame, SubstructureRedirectMask);
      XAddToSaveSet(FD, w);
      XReparentWindow(FD, w, frame, FLook.Rim, FLook.Title);
      XMapWindow(FD, frame);
      FFrames[w] = frame;
    } else if (!Framing()) {
      XSetWindowBorderWidth(FD, w, static_cast<unsigned>(FLook.WindowBorder));
    }
    XMapWindow(FD, w);
    const Atom wmState = XInternAtom(FD, "WM_STATE", False);
    long state[] = {NormalState, 0};
    XChangeProperty(FD, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    if (Framing()) TellPlace(w);
  }

  void Configure(const XConfigureRequestEvent& e) {
    const unsigned mask = static_cast<unsigned>(e.value_mask) & (CWX | CWY | CWWidth | CWHeight);
    auto it = FFrames.find(e.window);
    if (it == FFrames.end()) {
      // Unframed: as asked, its border kept.
      XWindowChanges c{};
      c.x = e.x;
      c.y = e.y;
      c.width = e.width;
      c.height = e.height;
      XConfigureWindow(FD, e.window, mask, &c);
      return;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(FD, e.window, &a)) return;
    const int width = (mask & CWWidth) ? e.width : a.width, height = (mask & CWHeight) ? e.height : a.height;
    XWindowChanges f{};
    f.x = e.x;
    f.y = e.y;
    f.width = width + 2 * FLook.Rim;
    f.height = height + FLook.Title + FLook.Rim;
    XConfigureWindow(FD, it->second, (mask & (CWX | CWY)) | CWWidth | CWHeight, &f);
    XResizeWindow(FD, e.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    TellPlace(e.window);
  }

  // Where the framed window now is, in root coordinates (ICCCM).
  void TellPlace(Window w) {
    XSync(FD, False);
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child;
    if (!XGetWindowAttributes(FD, w, &a) || !XTranslateCoordinates(FD, w, FRoot, 0, 0, &x, &y, &child)) return;
    XEvent ev{};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = ev.xconfigure.window = w;
    ev.xconfigure.x = x;
    ev.xconfigure.y = y;
    ev.xconfigure.width = a.width;
    ev.xconfigure.height = a.height;
    XSendEvent(FD, w, False, StructureNotifyMask, &ev);
  }

  TLook FLook;
  Display* FD = nullptr;
  Window FRoot = 0;
  std::map<Window, Window> FFrames;
  std::atomic<bool> FRun{false};
  std::thread FThread;
};

}  // namespace hktest
