#include "platform/drivers/x11/X11ServerNudge.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace hkx11 {
namespace {

// The thread's own connection (xcb's, which needs none of Xlib's locks or
// error handlers), made when first needed and again after a loss.
class TNudgeConnection {
 public:
  explicit TNudgeConnection(const std::string& display) : FDisplay(display) {}
  ~TNudgeConnection() { Close(); }

  void Send(Window server) {
    if (!Open()) return;
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(server);
    ev.type = FMessage;
    // To the client that made the window, whatever it selected.
    xcb_send_event(FConnection, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(FConnection);
    // A server gone meanwhile answers with an error: nobody reads it.
    while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection)) std::free(e);
  }

 private:
  bool Open() {
    if (FConnection != nullptr && !xcb_connection_has_error(FConnection)) return true;
    Close();
    FConnection = xcb_connect(FDisplay.c_str(), nullptr);
    if (xcb_connection_has_error(FConnection)) return false;
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(std::strlen(TServerNudge::kMessage)),
                        TServerNudge::kMessage);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(FConnection, cookie, nullptr);
    if (reply == nullptr) return false;
    FMessage = reply->atom;
    std::free(reply);
    return true;
  }
  void Close() {
    if (FConnection != nullptr) xcb_disconnect(FConnection);
    FConnection = nullptr;
  }

  const std::string FDisplay;
  xcb_connection_t* FConnection = nullptr;
  xcb_atom_t FMessage = XCB_NONE;
};

}  // namespace

void TServerNudge::Begin(Window server) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FStopped) return;
  ++FDepth;
  if (server != None) FServer = server;
  ++FStep;
  if (FServer != None && !FThread.joinable()) FThread = std::thread(&TServerNudge::Run, this);
  FChanged.notify_all();
}

void TServerNudge::End() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FDepth > 0 && --FDepth == 0) FServer = None;
  ++FStep;
  FChanged.notify_all();
}

void TServerNudge::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopped = true;
    FChanged.notify_all();
  }
  if (FThread.joinable()) FThread.join();
}

void TServerNudge::Run() {
  TNudgeConnection connection(FDisplayName);
  std::unique_lock<std::mutex> lock(FMutex);
  while (!FStopped) {
    if (FServer == None) {
      FChanged.wait(lock);
      continue;
    }
    const unsigned long step = FStep;
    if (FChanged.wait_for(lock, kPatience, [&] { return FStopped || FStep != step; })) continue;
    // The call has waited as long as no server takes: wake the server.
    const Window server = FServer;
    lock.unlock();
    connection.Send(server);
    lock.lock();
  }
}

}  // namespace hkx11
