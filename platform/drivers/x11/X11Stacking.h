// Keeping stay-on-top windows above the others without a fight. The root's
// children are followed from the root's SubstructureNotify (their order,
// whether mapped, whether override-redirect, whether a window manager's
// frame), so deciding needs no round trip however busy the display is. A
// kept window is raised no higher than just above the topmost ordinary
// window of another client, so the override-redirect windows over those (a
// menu, a notification, a screen locker, another program's stay-on-top
// card) stay over it. A frame is an ordinary window whatever its
// override-redirect flag: icewm's and fluxbox's carry it. Our own restacks
// are applied to the model as they are sent, and another client's news
// the server made before it came to them is taken before them (a window
// manager restacking all its frames at a click, as xfwm4 does, is often
// still being heard when we answer); a window that keeps coming back over
// ours is left where it is after a few answers, unless the user raised
// it, until it has been quiet for a while.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace hkx11 {

class TRootStack {
 public:
  struct TChild {
    Window Xid = 0;
    bool Mapped = false;
    bool OverrideRedirect = false;
    // Holds a client the window manager manages (one with WM_STATE).
    bool Frame = false;
    // Above it a kept window goes: mapped, and not a menu, a locker, a
    // notification or another card.
    bool Ordinary() const { return Mapped && (!OverrideRedirect || Frame); }
  };
  // Reads the root's children once; SubstructureNotify on the root is
  // selected before, so nothing falls between. The frames known stay known.
  void Load(Display* d, Window root);
  // Starts with no children known: every one of them is still to come.
  void Reset(Window root);
  bool Loaded() const { return FRoot != 0; }
  // Follows an event of the root's substructure; false for any other. An
  // event the server made before it came to a request of ours still on
  // its way (the event's serial is older) is taken before that request:
  // another client's restack relative to our window, sent in the meantime,
  // puts that window where the server did, and ours then where it will.
  bool Follow(const XEvent& ev);
  // Our own requests, applied as they are sent, with the request's serial.
  // A restack without a sibling goes to the top (`above`) or the bottom.
  void Created(Window x, bool overrideRedirect, unsigned long serial);
  void Restacked(Window x, Window sibling, bool above, unsigned long serial);
  // `frame`, a child of the root, holds `client`, a window the window
  // manager manages, until the client goes back to the root or either goes.
  void HoldsClient(Window frame, Window client);
  bool IsFrame(Window x) const { return FFrames.count(x) != 0; }
  // The model lost track (a restack of ours failed, a sibling it never
  // heard of): read again before it is used.
  void Invalidate() { FStale = true; }
  bool Stale() const { return FStale; }
  // Bottom to top.
  const std::vector<TChild>& Children() const { return FChildren; }
  // Index from the bottom; -1 when the window is no child of the root.
  long IndexOf(Window x) const;
  bool Mapped(Window x) const;

 private:
  // A request of ours the server had not come to when we last heard from it.
  struct TOurRequest {
    unsigned long Serial = 0;
    Window Xid = 0;
    Window Sibling = 0;
    bool GoesAbove = true;
    bool Create = false;
    bool OverrideRedirect = false;
  };
  void Apply(const TOurRequest& r);
  // The server's order as of an event with `serial`: our requests it had
  // come to by then are part of it.
  void Settle(unsigned long serial);
  void Remove(Window x);
  // Just above `sibling` (None: at the bottom) or on top (`onTop`).
  void Insert(const TChild& c, Window sibling, bool onTop);
  TChild* Get(Window x);
  // A child as the model knows it: a frame once known stays one.
  TChild Child(Window x, bool mapped, bool overrideRedirect) const;
  void MarkFrame(Window x, bool frame);
  // The client left its frame; a frame holding no other is none.
  void LetGo(Window client);

  Window FRoot = 0;
  bool FStale = false;
  // As the server will have them once our requests are done.
  std::vector<TChild> FChildren;
  // As the events heard so far say, and our requests not come to yet.
  std::vector<TChild> FServer;
  std::vector<TOurRequest> FPending;
  // Each managed client and the frame holding it.
  std::map<Window, Window> FClients;
  std::set<Window> FFrames;
};

// Another client's window that comes back over ours again and again (it
// keeps itself on top too) is answered a few times in a short while, then
// left above until it has been quiet for a few seconds: each restack of it
// meanwhile starts the quiet again, so a window that keeps raising itself
// is never fought. Once quiet, ours goes back over it; a window that comes
// straight back over ours then is left be at once, for longer each time.
// A window the user has just raised (a click on it, the window manager's
// activation) is no such window: however many restacks the window manager
// makes for it, they are answered, up to a bound that keeps a window
// raising itself for ever from fighting on.
class TCoverBackoff {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr int kAnswers = 3;
  static constexpr std::chrono::milliseconds kWithin{2000};
  static constexpr std::chrono::milliseconds kQuiet{3000};
  // The quiet asked doubles at each let-be in a row, up to this.
  static constexpr std::chrono::milliseconds kLongestQuiet{12000};
  // A window answered no more for this long is forgiven its let-bes.
  static constexpr std::chrono::milliseconds kForgiveAfter{60000};
  static constexpr std::chrono::milliseconds kUserRaise{1500};
  static constexpr int kUserRaiseAnswers = 12;
  // Whether `w` may be answered now; an answer given is counted.
  bool Answer(Window w, TClock::time_point now);
  // `w` was mapped or restacked: a window left be is not quiet yet.
  void Stirred(Window w, TClock::time_point now);
  // The user raised `w`: what it did before is forgotten, and its restacks
  // in the next moment are answered without being counted.
  void UserRaised(Window w, TClock::time_point now);
  void Forget(Window w) { FRecords.erase(w); }
  // Whether a window left be has been quiet long enough since the last
  // call: ours may go back over it.
  bool TakeQuieted(TClock::time_point now);
  // Milliseconds until the next window left be is quiet long enough; -1
  // when none is left be.
  int QuietLeftMs(TClock::time_point now) const;

 private:
  struct TRecord {
    std::vector<TClock::time_point> Answers;
    TClock::time_point LastAnswer{};
    TClock::time_point LetBeUntil{};
    bool LetBe = false;  // until TakeQuieted has seen its quiet
    int LetBes = 0;      // in a row
    TClock::duration Quiet{};
    TClock::time_point UserRaiseUntil{};
    int UserRaiseAnswers = 0;
  };
  std::map<Window, TRecord> FRecords;
};

// A stay-on-top window of ours (a child of the root) and its own windows
// that stay just above it, in order. One whose owned window the window
// manager keeps above goes just below that window's frame instead. A popup
// (a menu, a drop-down list) stays above every other kept window, whatever
// order the program last raised them in.
struct TKeptWindow {
  Window Xid = 0;
  std::vector<Window> Owned;
  Window UnderFrame = 0;
  bool Popup = false;
};

// The child of the root an event of the root's substructure is about.
Window RootChildOf(const XEvent& ev);

struct TRestack {
  Window Xid = 0;
  Window Sibling = 0;
  bool GoesAbove = true;
};

// The restacks that put every kept window (in their order, bottom first)
// above every mapped ordinary window of another client, and their own
// windows above them, with the fewest requests: nothing when all is in
// place. Another client's override-redirect windows are never passed over
// unless they are frames; `mayAnswer` is asked before a kept window is
// raised over a window and may refuse (a window left be is treated as one
// not there). Popups go above the other kept windows, and are raised
// before those are, so no other kept window is ever shown over an open
// popup, even for a moment.
std::vector<TRestack> PlanRestacks(const TRootStack& stack, const std::vector<TKeptWindow>& kept,
                                   const std::function<bool(Window)>& mayAnswer);

}  // namespace hkx11
