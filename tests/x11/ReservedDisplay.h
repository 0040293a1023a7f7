// Display names of a test's own. TReservedDisplay holds a display number
// by its lock file, as X servers do, so no server starts on it while the
// test runs: a display that cannot be opened. TResetAtFirstConnection makes
// the first connection to its name meet a real server's reset.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>

#include <xcb/xcb.h>

namespace hktest {

class TReservedDisplay {
 public:
  TReservedDisplay() {
    // Far above the numbers Xvfb -displayfd and private-display.sh take.
    std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
    for (int tries = 0; tries < 200 && FNumber < 0; ++tries) {
      const int n = 1000 + static_cast<int>(random() % 20000);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(Socket(n).c_str(), F_OK) == 0) continue;
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (fd < 0) continue;
      // A server sees a live process holding the number.
      char pid[16];
      const int len = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, pid, static_cast<size_t>(len)) == len;
      close(fd);
      if (!written) {
        unlink(lock.c_str());
        continue;
      }
      FNumber = n;
    }
  }
  TReservedDisplay(const TReservedDisplay&) = delete;
  TReservedDisplay& operator=(const TReservedDisplay&) = delete;
  virtual ~TReservedDisplay() {
    if (FNumber < 0) return;
    unlink(Socket(FNumber).c_str());
    unlink(("/tmp/.X" + std::to_string(FNumber) + "-lock").c_str());
  }

  bool Reserved() const { return FNumber >= 0; }
  std::string Name() const { return ":" + std::to_string(FNumber); }

 protected:
  static std::string Socket(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }
  int FNumber = -1;
};

// A program pointed at Name() connects to us first. Right then the real
// server's last client (ours) leaves, so the server resets, and the
// program's connection is closed as a resetting server closes it; the name
// leads to the server itself from that moment, so the program's next try
// races the reset. Only the server's own clients may be connected before.
class TResetAtFirstConnection : public TReservedDisplay {
 public:
  // An empty string once listening, else what went wrong.
  std::string Start(const std::string& server) {
    if (!Reserved()) return "no display number free";
    // xcb's, so it may leave from our thread while the test uses Xlib.
    FLast = xcb_connect(server.c_str(), nullptr);
    if (xcb_connection_has_error(FLast)) return "cannot open " + server;
    std::free(xcb_get_input_focus_reply(FLast, xcb_get_input_focus(FLast), nullptr));
    mkdir("/tmp/.X11-unix", 01777);
    FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Socket(FNumber);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(FListener, 4) != 0)
      return "cannot listen on " + path;
    // The server's own socket, by its file (xcb tries the file once no
    // abstract socket answers).
    const std::string target = Socket(std::stoi(server.substr(server.find(':') + 1)));
    FThread = std::thread([this, path, target] { Serve(path, target); });
    return "";
  }

  ~TResetAtFirstConnection() override {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FListener >= 0) close(FListener);
    if (FLast != nullptr) xcb_disconnect(FLast);
  }

  // Up to `seconds`, until the first connection came and was refused.
  bool WaitForTheFirstConnection(double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!FRefused && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return FRefused;
  }

 private:
  void Serve(const std::string& path, const std::string& target) {
    while (!FStop) {
      pollfd p{FListener, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int connection = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      const std::string link = path + ".link";
      unlink(link.c_str());
      if (symlink(target.c_str(), link.c_str()) == 0) rename(link.c_str(), path.c_str());
      xcb_disconnect(FLast);
      FLast = nullptr;
      close(connection);
      FRefused = true;
      return;
    }
  }

  xcb_connection_t* FLast = nullptr;
  int FListener = -1;
  std::thread FThread;
  std::atomic<bool> FStop{false}, FRefused{false};
};

}  // namespace hktest
