// A private X server for one test, with or without a window manager: Xvfb
// picks a free display number itself, the window manager runs on it when
// asked, with a home of its own. All are ended by their process ids when
// the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace hktest {

// Xfwm4 runs with its compositor on. I3 tiles, never iconifies and runs
// i3bar at the top of the screen; it, like Awesome (whose bar is at the top
// too), publishes no _NET_WORKAREA, only the bars' struts. KWin refuses
// activation to a client that shows no user's action. Fvwm runs with its
// default configuration; Twm frames windows but publishes no EWMH at all
// (no check window), so it is ready once it manages a window.
enum class TWindowManager { NoWindowManager, Openbox, IceWM, Fluxbox, Jwm, Xfwm4, I3, Awesome, Marco, KWin, Fvwm, Twm };

inline const char* WindowManagerName(TWindowManager wm) {
  switch (wm) {
    case TWindowManager::NoWindowManager: return "NoWindowManager";
    case TWindowManager::Openbox: return "Openbox";
    case TWindowManager::IceWM: return "IceWM";
    case TWindowManager::Fluxbox: return "Fluxbox";
    case TWindowManager::Jwm: return "Jwm";
    case TWindowManager::Xfwm4: return "Xfwm4";
    case TWindowManager::I3: return "I3";
    case TWindowManager::Awesome: return "Awesome";
    case TWindowManager::Marco: return "Marco";
    case TWindowManager::KWin: return "KWin";
    case TWindowManager::Fvwm: return "Fvwm";
    case TWindowManager::Twm: return "Twm";
  }
  return "?";
}
inline void PrintTo(TWindowManager wm, std::ostream* out) { *out << WindowManagerName(wm); }

class TPrivateDisplay {
 public:
  TPrivateDisplay() = default;
  TPrivateDisplay(const TPrivateDisplay&) = delete;
  TPrivateDisplay& operator=(const TPrivateDisplay&) = delete;
  ~TPrivateDisplay() { Stop(); }

  // Starts the server (and the window manager); an empty string on success,
  // else what went wrong.
  std::string Start(TWindowManager wm) {
    // Xvfb writes the display number once it listens.
    const std::string number = SpawnAndRead(
        [this](const std::string& fd) {
          std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
          args.insert(args.end(), ServerArguments.begin(), ServerArguments.end());
          return args;
        },
        environ, false, &FServer);
    if (FServer <= 0) return "cannot start Xvfb";
    if (number.empty()) return "Xvfb gave no display number";
    FName = ":" + number;
    if (wm == TWindowManager::NoWindowManager) return "";
    return StartWindowManager(wm);
  }

  const std::string& Name() const { return FName; }
  // More of Xvfb's arguments (-auth FILE), set before Start.
  std::vector<std::string> ServerArguments;

  // Starts a notification area on the display: one beside the window
  // manager (`trayer --edge bottom`), or one that is the window manager
  // itself (jwm with its tray, on a display started without one). Ready
  // once it owns the screen's tray selection and, where a window manager
  // runs, manages windows; an empty string then, else what went wrong.
  // A panel (xfce4-panel, lxpanel) starts `inSession`: in the window
  // manager's home and on its session bus, where it finds its settings.
  std::string StartTray(const std::vector<std::string>& command, bool inSession = false) {
    // env(1) names the display and becomes the program.
    std::vector<std::string> args{"env", "DISPLAY=" + FName};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<std::string> session = FSession;
    std::vector<char*> sessionp = Pointers(session);
    FTrays.push_back(-1);
    const int rc = Spawn(args, inSession && !FSession.empty() ? sessionp.data() : environ, false, &FTrays.back());
    if (rc != 0) return "cannot start " + command[0] + ": " + std::strerror(rc);
    Display* d = XOpenDisplay(FName.c_str());
    if (d == nullptr) return "cannot open " + FName;
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    bool ready = WaitFor([&] { return XGetSelectionOwner(d, selection) != None; });
    if (ready && NamesItsCheckWindow(d)) ready = ManagesAWindow(d);
    XCloseDisplay(d);
    return ready ? "" : command[0] + " did not start a tray on " + FName;
  }

  void Stop() {
    for (pid_t& tray : FTrays) End(tray, false);
    FTrays.clear();
    End(FWindowManager, true);
    End(FBus, true);
    End(FServer, false);
    if (!FHome.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(FHome, ec);
      FHome.clear();
    }
  }

 private:
  // Each window manager in a home of its own, so no one's settings reach
  // it and it leaves none behind; ready once it shows it runs, never after
  // a guessed while.
  std::string StartWindowManager(TWindowManager wm) {
    std::string home = (std::filesystem::temp_directory_path() / "hk-wm-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr) return "cannot make a home for the window manager";
    FHome = home;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      static const char* const kOwn[] = {"DISPLAY=", "HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                                         "XDG_DATA_HOME=", "DBUS_SESSION_BUS_ADDRESS="};
      bool own = false;
      for (const char* k : kOwn) own = own || std::strncmp(*e, k, std::strlen(k)) == 0;
      if (!own) env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + FName);
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    // No accessibility bus for a GTK window manager to start beside it.
    env.push_back("NO_AT_BRIDGE=1");

    std::vector<std::string> args;
    switch (wm) {
      case TWindowManager::Openbox: args = {"openbox", "--sm-disable"}; break;
      case TWindowManager::IceWM: args = {"icewm"}; break;
      case TWindowManager::Fluxbox:
        // Its style's wallpaper would be set through fbsetbg, which on a
        // bare server only pops up a message box.
        std::filesystem::create_directories(home + "/.fluxbox");
        std::ofstream(home + "/.fluxbox/overlay") << "background: none\n";
        args = {"fluxbox"};
        break;
      case TWindowManager::Jwm: args = {"jwm"}; break;
      case TWindowManager::Xfwm4: {
        // Its settings come through xfconf, over a session bus of its own.
        const std::string bus = StartSessionBus(env);
        if (bus.empty()) return "cannot start a session bus for xfwm4";
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        args = {"xfwm4", "--compositor=on"};
        break;
      }
      case TWindowManager::I3:
        // Without a configuration of its own it would start its wizard.
        std::filesystem::create_directories(home + "/.config/i3");
        std::ofstream(home + "/.config/i3/config") << "# i3 config file (v4)\n"
                                                     "font pango:DejaVu Sans 8\n"
                                                     "bar {\n  status_command i3status\n  position top\n}\n";
        args = {"i3"};
        break;
      case TWindowManager::Awesome: args = {"awesome"}; break;
      case TWindowManager::Marco:
      case TWindowManager::KWin: {
        // Both read their settings over a session bus.
        const std::string bus = StartSessionBus(env);
        if (bus.empty()) return std::string("cannot start a session bus for ") + WindowManagerName(wm);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
        if (wm == TWindowManager::Marco) {
          args = {"marco", "--no-composite"};
        } else {
          // Xvfb has no OpenGL: KWin manages without compositing.
          env.push_back("KWIN_COMPOSE=N");
          args = {"kwin_x11"};
        }
        break;
      }
      case TWindowManager::Fvwm: args = {"fvwm"}; break;
      case TWindowManager::Twm: args = {"twm"}; break;
      case TWindowManager::NoWindowManager: return "";
    }
    FSession = env;
    std::vector<char*> envp = Pointers(env);
    const int rc = Spawn(args, envp.data(), true, &FWindowManager);
    if (rc != 0) return "cannot start " + args[0] + ": " + std::strerror(rc);

    Display* d = XOpenDisplay(FName.c_str());
    if (d == nullptr) return "cannot open " + FName;
    // It names its check window on the root before it takes map requests:
    // a window mapped that early may never be managed. Ready once it
    // manages one of ours, and, with a compositor, owns the screen's
    // compositing selection.
    std::string failure;
    if (wm != TWindowManager::Twm && !WaitFor([&] { return NamesItsCheckWindow(d); }))
      failure = args[0] + " named no check window";
    else if (!ManagesAWindow(d)) failure = args[0] + " managed no window";
    else if (wm == TWindowManager::Xfwm4 &&
             !WaitFor([&] { return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != None; }))
      failure = "xfwm4 did not start its compositor";
    XCloseDisplay(d);
    if (!failure.empty()) return failure + " on " + FName;
    return "";
  }

  // A D-Bus session daemon of our own; its address, empty when it failed.
  std::string StartSessionBus(const std::vector<std::string>& env) {
    std::vector<std::string> copy = env;
    std::vector<char*> envp = Pointers(copy);
    return SpawnAndRead(
        [](const std::string& fd) {
          return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=" + fd};
        },
        envp.data(), true, &FBus);
  }

  // Whether a window manager runs: it names its check window on the root.
  static bool NamesItsCheckWindow(Display* d) {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    Window check = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data != nullptr && n == 1)
      check = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return check != 0;
  }

  // Up to 30 s, asking every 25 ms, and not a moment longer once the
  // window manager we started has exited.
  template <typename F>
  bool WaitFor(F done) {
    for (int i = 0; i < 1200; ++i) {
      if (done()) return true;
      if (FWindowManager > 0 && waitpid(FWindowManager, nullptr, WNOHANG) == FWindowManager) {
        FWindowManager = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  }

  // Starts a program with its output thrown away, in a process group of
  // its own when `group` (so what it starts, a bus's services, is ended
  // with it); 0 or an error number.
  static int Spawn(const std::vector<std::string>& args, char* const* envp, bool group, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (group) {
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attr, 0);
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv = Pointers(copy);
    const int rc = posix_spawnp(pid, argv[0], &actions, &attr, argv.data(), envp);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }

  // Starts a program that writes a line (a display number, a bus address)
  // on the descriptor its arguments name, and reads that line; empty when
  // none came.
  static std::string SpawnAndRead(const std::function<std::vector<std::string>(const std::string&)>& args,
                                  char* const* envp, bool group, pid_t* pid) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    // Only the end it writes on reaches the program.
    const int out = fcntl(fds[1], F_DUPFD, 3);
    close(fds[1]);
    std::string line;
    if (Spawn(args(std::to_string(out)), envp, group, pid) == 0) {
      close(out);
      char c;
      while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    } else {
      close(out);
      *pid = -1;
    }
    close(fds[0]);
    return line;
  }

  // The process, and with `group` the group it leads.
  static void End(pid_t& pid, bool group) {
    if (pid <= 0) return;
    kill(group ? -pid : pid, SIGTERM);
    // A second of grace, then it is killed.
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = waitpid(pid, nullptr, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (group) kill(-pid, SIGKILL);
    pid = -1;
  }

  // Maps a probe window until the window manager gives it a WM_STATE (a
  // map request it dropped is asked again), then takes it away.
  bool ManagesAWindow(Display* d) {
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom wmState = XInternAtom(d, "WM_STATE", False);
    int asked = 0;
    const bool managed = WaitFor([&] {
      if (asked++ % 20 == 0) {
        XUnmapWindow(d, probe);
        XMapWindow(d, probe);
        XSync(d, False);
      }
      Atom type;
      int format;
      unsigned long n = 0, after;
      unsigned char* data = nullptr;
      const bool has = XGetWindowProperty(d, probe, wmState, 0, 2, False, wmState, &type, &format, &n, &after,
                                          &data) == Success &&
                       data != nullptr && n >= 1;
      if (data) XFree(data);
      return has;
    });
    XDestroyWindow(d, probe);
    XSync(d, False);
    return managed;
  }

  pid_t FServer = -1, FWindowManager = -1, FBus = -1;
  std::vector<pid_t> FTrays;
  std::string FName;
  // The window manager's home, and its environment (home, session bus).
  std::string FHome;
  std::vector<std::string> FSession;
};

}  // namespace hktest
