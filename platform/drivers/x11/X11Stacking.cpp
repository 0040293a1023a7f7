/*
 * Keeps a bottom-to-top model of the root's children and plans restacks against it. TRootStack
 * holds two orders: FServer, as the events heard so far describe it, and FChildren, that order
 * with our unanswered requests (FPending, in send order) replayed over it. Each root event first
 * settles the requests the server had done by the event's serial, is then applied, and the rest
 * are replayed again. TCoverBackoff keeps each other window's answers and quiet periods.
 * PlanRestacks runs TPlanner on a copy of the model, applying each planned move to it so later
 * choices see it, once for ordinary kept windows and once for popups.
 */
#include "platform/drivers/x11/X11Stacking.h"

#include <algorithm>
#include <set>

namespace hkx11 {

// FClients and FFrames survive a reset, so a child read again is marked a frame through Child.
void TRootStack::Reset(Window root) {
  FRoot = root;
  FStale = false;
  FChildren.clear();
  FServer.clear();
  FPending.clear();
}

void TRootStack::Load(Display* d, Window root) {
  Reset(root);
  Window rootReturn, parent, *children = nullptr;
  unsigned n = 0;
  // On failure the model stays empty but Loaded, since FRoot is already set.
  if (!XQueryTree(d, root, &rootReturn, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    // Gone since the query: nothing to stack against.
    if (!XGetWindowAttributes(d, children[i], &a)) continue;
    // XQueryTree lists the children bottom first, the order FChildren keeps.
    FChildren.push_back(Child(children[i], a.map_state != IsUnmapped, a.override_redirect != False));
  }
  if (children) XFree(children);
  // A round trip: the server has come to every request of ours.
  FServer = FChildren;
}

long TRootStack::IndexOf(Window x) const {
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].Xid == x) return static_cast<long>(i);
  return -1;
}

bool TRootStack::Mapped(Window x) const {
  const long i = IndexOf(x);
  return i >= 0 && FChildren[static_cast<size_t>(i)].Mapped;
}

TRootStack::TChild* TRootStack::Get(Window x) {
  const long i = IndexOf(x);
  return i < 0 ? nullptr : &FChildren[static_cast<size_t>(i)];
}

void TRootStack::Remove(Window x) {
  // Every entry with that Xid goes, so no duplicate survives.
  FChildren.erase(std::remove_if(FChildren.begin(), FChildren.end(), [&](const TChild& c) { return c.Xid == x; }),
                  FChildren.end());
}

// onTop wins over `sibling`; sibling None without onTop puts the window at index 0.
void TRootStack::Insert(const TChild& c, Window sibling, bool onTop) {
  if (onTop) {
    FChildren.push_back(c);
    return;
  }
  if (sibling == None) {
    FChildren.insert(FChildren.begin(), c);
    return;
  }
  const long i = IndexOf(sibling);
  if (i < 0) {
    // A sibling we never heard of: where the window is, we no longer know.
    FStale = true;
    FChildren.push_back(c);
    return;
  }
  // i + 1 is just above the sibling: a sibling at 2 puts c at 3 and moves the old 3 up.
  FChildren.insert(FChildren.begin() + i + 1, c);
}

// The window field of each event, not the event window, which for SubstructureNotify is the root
// itself.
Window RootChildOf(const XEvent& ev) {
  switch (ev.type) {
    case CreateNotify: return ev.xcreatewindow.window;
    case DestroyNotify: return ev.xdestroywindow.window;
    case MapNotify: return ev.xmap.window;
    case UnmapNotify: return ev.xunmap.window;
    case ConfigureNotify: return ev.xconfigure.window;
    case CirculateNotify: return ev.xcirculate.window;
    case ReparentNotify: return ev.xreparent.window;
    default: return 0;
  }
}

// An event's serial is the last request the server had read when it made the event, so each
// pending request at or below it is already in the server's order. Pending serials 10, 12 and 15
// with an event at 12 apply 10 and 12 onto FServer and keep 15. This relies on FPending being in
// send order, as Created and Restacked push it.
void TRootStack::Settle(unsigned long serial) {
  FChildren = FServer;
  size_t done = 0;
  while (done < FPending.size() && FPending[done].Serial <= serial) Apply(FPending[done++]);
  FPending.erase(FPending.begin(), FPending.begin() + static_cast<long>(done));
  FServer = FChildren;
}

bool TRootStack::Follow(const XEvent& ev) {
  // Substructure events carry the root as xany.window; any event about another window is declined.
  if (FRoot == 0 || ev.xany.window != FRoot) return false;
  const Window x = RootChildOf(ev);
  if (x == 0 || x == FRoot) return false;
  switch (ev.type) {
    case CreateNotify:
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
    case CirculateNotify:
    case ReparentNotify: break;
    default: return false;
  }
  // Taken where the server took it: before our requests it had not come to.
  Settle(ev.xany.serial);
  switch (ev.type) {
    case CreateNotify:
      // Removed first so a repeated create never leaves two entries.
      Remove(x);
      Insert(Child(x, false, ev.xcreatewindow.override_redirect != False), None, true);
      break;
    case DestroyNotify:
      Remove(x);
      // A destroyed client frees its frame; a destroyed frame drops each client entry pointing at
      // it.
      LetGo(x);
      for (auto it = FClients.begin(); it != FClients.end();)
        it = it->second == x ? FClients.erase(it) : std::next(it);
      FFrames.erase(x);
      break;
    case MapNotify:
    case UnmapNotify: {
      TChild* c = Get(x);
      if (c == nullptr) {
        FStale = true;
        break;
      }
      c->Mapped = ev.type == MapNotify;
      if (ev.type == MapNotify) c->OverrideRedirect = ev.xmap.override_redirect != False;
      break;
    }
    case ConfigureNotify: {
      // xconfigure.above is the sibling just below x, None for the bottom, which Insert with onTop
      // false matches.
      TChild c = Child(x, false, ev.xconfigure.override_redirect != False);
      if (const TChild* old = Get(x)) c.Mapped = old->Mapped;
      else FStale = true;
      Remove(x);
      Insert(c, ev.xconfigure.above, false);
      break;
    }
    case CirculateNotify: {
      TChild c = Child(x, false, false);
      if (const TChild* old = Get(x)) c = *old;
      Remove(x);
      // PlaceOnBottom goes to index 0.
      Insert(c, None, ev.xcirculate.place == PlaceOnTop);
      break;
    }
    case ReparentNotify:
      Remove(x);
      // Taken into the root: on top, unmapped until its MapNotify. A
      // client given back to the root leaves its frame.
      if (ev.xreparent.parent == FRoot) {
        LetGo(x);
        Insert(Child(x, false, ev.xreparent.override_redirect != False), None, true);
      }
      break;
  }
  FServer = FChildren;
  // Our requests still on their way, done over it as the server will.
  for (const TOurRequest& r : FPending) Apply(r);
  return true;
}

void TRootStack::Created(Window x, bool overrideRedirect, unsigned long serial) {
  TOurRequest r;
  r.Serial = serial;
  r.Xid = x;
  r.Create = true;
  r.OverrideRedirect = overrideRedirect;
  FPending.push_back(r);
  // Applied at once, so a plan made before the server answers already sees it.
  Apply(r);
}

TRootStack::TChild TRootStack::Child(Window x, bool mapped, bool overrideRedirect) const {
  return TChild{x, mapped, overrideRedirect, FFrames.count(x) != 0};
}

void TRootStack::HoldsClient(Window frame, Window client) {
  // A zero frame, the root, or a window said to hold itself are ignored.
  if (frame == 0 || frame == FRoot || client == frame) return;
  FClients[client] = frame;
  FFrames.insert(frame);
  // Marked in both orders so the flag survives Settle copying FServer back into FChildren.
  MarkFrame(frame, true);
}

void TRootStack::MarkFrame(Window x, bool frame) {
  for (auto* children : {&FChildren, &FServer})
    for (TChild& c : *children)
      if (c.Xid == x) c.Frame = frame;
}

void TRootStack::LetGo(Window client) {
  auto it = FClients.find(client);
  if (it == FClients.end()) return;
  const Window frame = it->second;
  FClients.erase(it);
  // Another client still in the same frame keeps it a frame.
  for (const auto& [other, holder] : FClients)
    if (holder == frame) return;
  FFrames.erase(frame);
  MarkFrame(frame, false);
}

void TRootStack::Restacked(Window x, Window sibling, bool above, unsigned long serial) {
  TOurRequest r;
  r.Serial = serial;
  r.Xid = x;
  r.Sibling = sibling;
  r.GoesAbove = above;
  FPending.push_back(r);
  Apply(r);
}

void TRootStack::Apply(const TOurRequest& r) {
  if (r.Create) {
    Remove(r.Xid);
    Insert(Child(r.Xid, false, r.OverrideRedirect), None, true);
    return;
  }
  // A window the model does not know is taken as a new unmapped child.
  TChild c = Child(r.Xid, false, false);
  if (const TChild* old = Get(r.Xid)) c = *old;
  Remove(r.Xid);
  if (r.Sibling == None) {
    // Without a sibling, GoesAbove picks the top, otherwise the bottom.
    Insert(c, None, r.GoesAbove);
    return;
  }
  const long i = IndexOf(r.Sibling);
  if (i < 0) {
    FStale = true;
    FChildren.push_back(c);
    return;
  }
  // i + 1 is just above the sibling, i just below it.
  FChildren.insert(FChildren.begin() + i + (r.GoesAbove ? 1 : 0), c);
}

// A user raise is answered while its time and count last, with no answer counted. With LetBes at
// 0, answers at 0, 0.5 and 1 s are given; a fourth at 1.5 s finds three within kWithin and starts
// a 3 s let-be, and LetBes becomes 1.
bool TCoverBackoff::Answer(Window w, TClock::time_point now) {
  TRecord& r = FRecords[w];
  if (now < r.UserRaiseUntil && r.UserRaiseAnswers > 0) {
    --r.UserRaiseAnswers;
    return true;
  }
  if (now < r.LetBeUntil) return false;
  // LastAnswer is set only when an answer is given, so the forgiveness counts from the last one.
  if (r.LetBes > 0 && now - r.LastAnswer > kForgiveAfter) r.LetBes = 0;
  r.Answers.erase(std::remove_if(r.Answers.begin(), r.Answers.end(), [&](TClock::time_point t) { return now - t > kWithin; }),
                  r.Answers.end());
  // Back over it after a let-be: one answer, and it must stay answered.
  const int answers = r.LetBes > 0 ? 1 : kAnswers;
  if (static_cast<int>(r.Answers.size()) >= answers) {
    r.Answers.clear();
    // The quiet doubles with LetBes: 0 gives 3 s, 1 gives 6 s, and 2 or more reach the 12 s cap.
    r.Quiet = std::min<TClock::duration>(kQuiet * (1 << std::min(r.LetBes, 4)), kLongestQuiet);
    ++r.LetBes;
    r.LetBe = true;
    r.LetBeUntil = now + r.Quiet;
    return false;
  }
  r.Answers.push_back(now);
  r.LastAnswer = now;
  return true;
}

void TCoverBackoff::Stirred(Window w, TClock::time_point now) {
  auto it = FRecords.find(w);
  // Only a window still being let be is held longer; its quiet restarts from now at the same
  // length, so a window that keeps stirring stays let be.
  if (it != FRecords.end() && it->second.LetBe && now < it->second.LetBeUntil)
    it->second.LetBeUntil = now + it->second.Quiet;
}

bool TCoverBackoff::TakeQuieted(TClock::time_point now) {
  bool any = false;
  for (auto& [w, r] : FRecords)
    if (r.LetBe && now >= r.LetBeUntil) {
      r.LetBe = false;
      any = true;
    }
  return any;
}

int TCoverBackoff::QuietLeftMs(TClock::time_point now) const {
  int left = -1;
  for (const auto& [w, r] : FRecords) {
    if (!r.LetBe) continue;
    // Rounded up, and a time already past gives 0, never a negative wait.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(r.LetBeUntil - now).count();
    const int m = static_cast<int>(std::max<long long>(0, ms));
    if (left < 0 || m < left) left = m;
  }
  return left;
}

void TCoverBackoff::UserRaised(Window w, TClock::time_point now) {
  TRecord& r = FRecords[w];
  // The reset drops LetBes and any let-be, so the window is answered at once, up to 12 times
  // within 1.5 s.
  r = TRecord{};
  r.UserRaiseUntil = now + kUserRaise;
  r.UserRaiseAnswers = kUserRaiseAnswers;
}

namespace {

// Plans restacks on its own picture of the root's children, which it keeps
// as it will be once the planned restacks are done.
class TPlanner {
 public:
  // FRefused is shared with PlanRestacks, so a window refused by one planner is skipped by the
  // next.
  TPlanner(const TRootStack& stack, const std::set<Window>& ours, std::set<Window>& refused,
           const std::function<bool(Window)>& mayAnswer)
      : FOrder(stack.Children()), FOurs(ours), FRefused(refused), FMayAnswer(mayAnswer) {}

  // Each kept window above `previous` (0: none) and the one before it.
  void Place(const std::vector<const TKeptWindow*>& kept, Window previous) {
    for (const TKeptWindow* k : kept) {
      // Without UnderFrame the limit is the top, so FloorBelow searches the whole order.
      const long frame = k->UnderFrame ? Pos(k->UnderFrame) : static_cast<long>(FOrder.size());
      for (;;) {
        if (frame < 0) break;  // a frame not known yet: its window manager places it
        const long at = Pos(k->Xid);
        const long floor = FloorBelow(frame);
        long anchor = floor;
        // The previous kept window, when it lies above the floor but still below the limit,
        // becomes the anchor, so kept windows keep their order.
        if (const long p = Pos(previous); p >= 0 && p < frame && p > anchor) anchor = p;
        if (at >= 0 && at > anchor && at < frame) break;  // in place
        if (!k->UnderFrame && anchor < 0) break;          // nothing to be above
        // Raised over another client's window: it may have come back once too often.
        if (at >= 0 && anchor == floor && at < floor && !FMayAnswer(FOrder[static_cast<size_t>(floor)].Xid)) {
          FRefused.insert(FOrder[static_cast<size_t>(floor)].Xid);
          continue;
        }
        // Under a frame it goes just below the frame; otherwise just above the anchor.
        if (k->UnderFrame) Move(k->Xid, k->UnderFrame, false);
        else Move(k->Xid, FOrder[static_cast<size_t>(anchor)].Xid, true);
        break;
      }
      previous = k->Xid;
      // Owned windows follow in order, each moved just above the one before when it lies below it
      // or is not in the order at all.
      for (Window o : k->Owned) {
        const long p = Pos(previous), at = Pos(o);
        if (p >= 0 && at < p) Move(o, previous, true);
        previous = o;
      }
    }
  }

  const std::vector<TRestack>& Plan() const { return FPlan; }

 private:
  long Pos(Window x) const {
    if (x == 0) return -1;
    for (size_t i = 0; i < FOrder.size(); ++i)
      if (FOrder[i].Xid == x) return static_cast<long>(i);
    return -1;
  }
  void Move(Window x, Window sibling, bool above) {
    FPlan.push_back(TRestack{x, sibling, above});
    TRootStack::TChild c{x, false, false};
    if (const long i = Pos(x); i >= 0) {
      c = FOrder[static_cast<size_t>(i)];
      FOrder.erase(FOrder.begin() + i);
    }
    const long s = Pos(sibling);
    // An unknown sibling puts x on top.
    FOrder.insert(s < 0 ? FOrder.end() : FOrder.begin() + s + (above ? 1 : 0), c);
  }
  // The topmost window below `limit` that a kept window must be above.
  long FloorBelow(long limit) const {
    for (long i = std::min<long>(limit, static_cast<long>(FOrder.size())) - 1; i >= 0; --i) {
      const auto& c = FOrder[static_cast<size_t>(i)];
      if (c.Ordinary() && !FOurs.count(c.Xid) && !FRefused.count(c.Xid)) return i;
    }
    return -1;
  }

  std::vector<TRootStack::TChild> FOrder;
  const std::set<Window>& FOurs;
  std::set<Window>& FRefused;
  const std::function<bool(Window)>& FMayAnswer;
  std::vector<TRestack> FPlan;
};

}  // namespace

std::vector<TRestack> PlanRestacks(const TRootStack& stack, const std::vector<TKeptWindow>& kept,
                                   const std::function<bool(Window)>& mayAnswer) {
  // `ours` holds every kept window, owned window and frame, so FloorBelow never counts them as
  // another client's windows.
  std::set<Window> ours, refused;
  std::vector<const TKeptWindow*> others, popups;
  for (const TKeptWindow& k : kept) {
    ours.insert(k.Xid);
    ours.insert(k.Owned.begin(), k.Owned.end());
    if (k.UnderFrame) ours.insert(k.UnderFrame);
    (k.Popup ? popups : others).push_back(&k);
  }
  TPlanner below(stack, ours, refused, mayAnswer);
  // The other kept windows first, with no previous: the first goes above the floor.
  below.Place(others, 0);
  if (popups.empty()) return below.Plan();
  // The highest window, as the root's children lie now, that the other
  // kept windows lie on or go next to: the popups go above it first. The
  // others' restacks, each relative to a window below it, then leave them
  // below the popups.
  Window ceiling = 0;
  // IndexOf(0) is -1, so the first window found in the stack becomes the ceiling; a window not in
  // the stack never does.
  auto higher = [&](Window x) {
    if (stack.IndexOf(x) > stack.IndexOf(ceiling)) ceiling = x;
  };
  for (const TKeptWindow* k : others) {
    higher(k->Xid);
    for (Window o : k->Owned) higher(o);
    higher(k->UnderFrame);
  }
  // The siblings of planned moves count too: a kept window may go just above a window higher than
  // any of them now.
  for (const TRestack& r : below.Plan()) higher(r.Sibling);
  // A new planner starts from the unchanged stack, since the popups' restacks are sent before the
  // others'.
  TPlanner above(stack, ours, refused, mayAnswer);
  above.Place(popups, ceiling);
  std::vector<TRestack> plan = above.Plan();
  // The popups' restacks come first in the plan.
  plan.insert(plan.end(), below.Plan().begin(), below.Plan().end());
  return plan;
}

}  // namespace hkx11
