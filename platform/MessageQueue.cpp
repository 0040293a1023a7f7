// Per-thread message queues, sending and posting, and the message loop.
#include <poll.h>
#include "platform/AsciiCase.h"
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <unordered_map>

#include "platform/Clock.h"
#include "platform/DisplayChanges.h"
#include "platform/Driver.h"
#include "platform/Input.h"
#include "platform/Messages.h"
#include "platform/Session.h"
#include "platform/WindowInternals.h"

namespace hkwin {
namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<DWORD, std::weak_ptr<TThreadQueue>>& Registry() {
  static std::unordered_map<DWORD, std::weak_ptr<TThreadQueue>> registry;
  return registry;
}

// Keeps the calling thread's queue alive until the thread ends.
struct TQueueHolder {
  PThreadQueue Queue;
  ~TQueueHolder() {
    if (!Queue) return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().erase(Queue->ThreadId);
  }
};
thread_local TQueueHolder tQueue;

// How often an idle PeekMessage looks at the display.
constexpr uint64_t kPollIntervalMs = 4;
thread_local uint64_t tLastPoll = 0;
thread_local uint64_t tLastPresent = 0;

// Empty range 0..0 accepts every message; otherwise both ends are inclusive (0x100..0x109 takes
// 0x102). Filter -1 takes only messages with no window, as thread posts are; any other filter
// takes that window and its descendants.
bool MatchesFilter(HWND msgHwnd, HWND filter, UINT msg, UINT minMsg, UINT maxMsg) {
  if (minMsg != 0 || maxMsg != 0) {
    if (msg < minMsg || msg > maxMsg) return false;
  }
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return msgHwnd == nullptr;
  return msgHwnd == filter || IsChild(filter, msgHwnd);
}

// Runs messages sent to this thread from other threads.
bool RunSentMessages(TThreadQueue& q) {
  // Each message is popped under the lock and run without it, so the procedure may post or send to
  // this same queue. A throwing procedure still replies, with 0.
  bool any = false;
  for (;;) {
    std::shared_ptr<TSentMessage> sent;
    {
      std::lock_guard<std::mutex> guard(q.Lock);
      if (q.Sent.empty()) break;
      sent = q.Sent.front();
      q.Sent.pop_front();
    }
    any = true;
    LRESULT result = 0;
    PWindow w = Find(sent->Hwnd);
    if (w && w->Proc) {
      // InSend counts nesting, so InSendMessage is true inside nested sends too.
      ++q.InSend;
      try {
        result = CallProc(w->Proc, sent->Hwnd, sent->Msg, sent->WParam, sent->LParam);
      } catch (...) {
        result = 0;
      }
      --q.InSend;
    }
    PThreadQueue sender = sent->Sender;
    {
      // Done is written under the sender's lock because SendMessageA reads it under that lock
      // before sleeping on Replied; the wake also reaches a sender blocked in poll.
      std::lock_guard<std::mutex> guard(sender->Lock);
      sent->Result = result;
      sent->Done = true;
      sender->Replied.notify_all();
    }
    WakeQueue(*sender);
    // Drops this message's hold on the sender's queue once the reply is out.
    sent->Sender.reset();
  }
  return any;
}

// The display is polled on real time, whichever clock the platform shows.
void PollDisplay(bool force, uint64_t now) {
  // Unsigned subtraction: with tLastPoll 100 and now 103, 3 < 4 skips the poll. Only the input
  // thread talks to the driver, and skipped calls leave tLastPoll as it was.
  if (!force && now - tLastPoll < kPollIntervalMs) return;
  if (GetCurrentThreadId() != InputThread()) return;
  tLastPoll = now;
  Driver().Poll();
}

// Looks for the next message for GetMessage/PeekMessage. Returns true and
// fills `out` when there is one.
bool FindMessage(TThreadQueue& q, MSG* out, HWND filter, UINT minMsg, UINT maxMsg, bool remove, bool forcePoll) {
  // The session's end reaches the windows from whichever loop runs now.
  DeliverSessionEnd();
  uint64_t real = RealNowMs();
  uint32_t stamp = q.Stamp.load(std::memory_order_acquire);
  // When the stamp has not moved since the queue was last found empty, the sent, posted and quit
  // checks are skipped with no lock taken. Any wake bumps the stamp and ends this.
  bool quiet = stamp == q.EmptyStamp;
  if (!quiet) RunSentMessages(q);
  // Posted messages.
  if (!quiet) {
    std::lock_guard<std::mutex> guard(q.Lock);
    // EmptyStamp records the stamp read before the check, so anything queued after that read moves
    // the stamp past it.
    if (q.Posted.empty() && q.Sent.empty() && !q.QuitPosted) q.EmptyStamp = stamp;
    // Takes the first matching message in post order; messages the filter rejects stay queued in
    // place.
    for (auto it = q.Posted.begin(); it != q.Posted.end(); ++it) {
      if (MatchesFilter(it->hwnd, filter, it->message, minMsg, maxMsg)) {
        *out = *it;
        if (remove) q.Posted.erase(it);
        return true;
      }
    }
  }
  // Input from the display or a test.
  PollDisplay(forcePoll, real);
  // What the display said may have left a window off a screen that changed.
  KeepWindowsOnTheScreen();
  if (q.ThreadId == InputThread()) {
    bool converted = false;
    // Raw input is converted one event at a time, stopping once a message is posted, so events are
    // not converted ahead of what the program has seen.
    while (RawInputPending()) {
      if (!ProcessOneRawInput()) break;
      converted = true;
      std::lock_guard<std::mutex> guard(q.Lock);
      if (!q.Posted.empty()) break;
    }
    if (converted) {
      // Sent messages run again first, since conversion may have queued some.
      RunSentMessages(q);
      std::lock_guard<std::mutex> guard(q.Lock);
      for (auto it = q.Posted.begin(); it != q.Posted.end(); ++it) {
        if (MatchesFilter(it->hwnd, filter, it->message, minMsg, maxMsg)) {
          *out = *it;
          if (remove) q.Posted.erase(it);
          return true;
        }
      }
    }
  }
  // WM_QUIT once nothing is posted.
  if (!quiet) {
    std::lock_guard<std::mutex> guard(q.Lock);
    // WM_QUIT comes only after the posted search found nothing matching, and with a range only
    // when WM_QUIT lies in it; a peek without removal leaves the flag set.
    if (q.QuitPosted && (minMsg == 0 && maxMsg == 0 ? true : (WM_QUIT >= minMsg && WM_QUIT <= maxMsg))) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(q.QuitCode);
      out->time = NowTick();
      if (remove) q.QuitPosted = false;
      return true;
    }
  }
  // Paint.
  if (MatchesFilter(filter, filter, WM_PAINT, minMsg, maxMsg) || filter == nullptr) {
    if ((minMsg == 0 && maxMsg == 0) || (WM_PAINT >= minMsg && WM_PAINT <= maxMsg)) {
      // WM_PAINT is never taken off a queue: it comes back while the window stays invalid. Once no
      // window needs paint the hint is cleared, so later calls skip the search.
      if (q.PaintHint.load(std::memory_order_relaxed)) {
        HWND pw = FindPaintWindow(q.ThreadId, filter);
        if (pw != nullptr) {
          *out = MSG{};
          out->hwnd = pw;
          out->message = WM_PAINT;
          out->time = NowTick();
          return true;
        }
        q.PaintHint = false;
      }
    }
  }
  // Timers.
  if ((minMsg == 0 && maxMsg == 0) || (WM_TIMER >= minMsg && WM_TIMER <= maxMsg)) {
    // Timers run on the platform's clock when it is virtual, else on real time.
    if (TakeDueTimer(q.ThreadId, filter, remove, out, IsVirtualClock() ? ClockNowMs() : real)) return true;
  }
  if ((minMsg == 0 && maxMsg == 0) || (WM_MOUSEHOVER >= minMsg && WM_MOUSEHOVER <= maxMsg)) {
    if (TakeHover(q.ThreadId, out, remove)) return true;
  }
  return false;
}

// Waits until something may have arrived for the thread.
void WaitForInput(TThreadQueue& q, uint32_t stampSeen) {
  // Drawn pixels reach the display before the thread sleeps.
  if (q.ThreadId == InputThread()) PresentDirty();
  // Waiting is set before the stamp is checked again: a WakeQueue before the check moves the
  // stamp, and one after it sees Waiting and writes the eventfd, so no wake is lost.
  q.Waiting = true;
  // Whatever came after the last look must not be slept through.
  if (q.Stamp.load() != stampSeen || (q.ThreadId == InputThread() && RawInputPending())) {
    q.Waiting = false;
    return;
  }
  int timeout = -1;
  uint64_t due = NextTimerDue(q.ThreadId);
  if (due != UINT64_MAX && !IsVirtualClock()) {
    uint64_t now = ClockNowMs();
    // Timeout is the time to the next timer, 0 if overdue: due 1050, now 1000 gives 50. Timers on
    // a virtual clock give no timeout.
    timeout = due <= now ? 0 : static_cast<int>(std::min<uint64_t>(due - now, INT_MAX));
  }
  pollfd fds[2];
  int n = 0;
  fds[n++] = pollfd{q.WakeFd, POLLIN, 0};
  int displayFd = q.ThreadId == InputThread() ? Driver().EventFd() : -1;
  if (displayFd >= 0) fds[n++] = pollfd{displayFd, POLLIN, 0};
  // Without a display to wake us, input can only come from our own thread or
  // a post; hover and drags still want a look now and then.
  if (displayFd >= 0 && timeout < 0) timeout = 250;
  if (displayFd >= 0) {
    const int look = Driver().NextLookMs();
    if (look >= 0 && (timeout < 0 || look < timeout)) timeout = look;
  }
  // A reply read with them may have left events in the display's own queue.
  if (displayFd >= 0 && Driver().EventsQueued()) timeout = 0;
  // A WakeFd of -1 is ignored by poll, leaving only the display and timeout to end the wait.
  int r = ::poll(fds, static_cast<nfds_t>(n), timeout);
  q.Waiting = false;
  // Reading the eventfd resets its counter, so the next poll sleeps again.
  if (r > 0 && (fds[0].revents & POLLIN)) {
    uint64_t value;
    ssize_t got = ::read(q.WakeFd, &value, sizeof value);
    (void)got;
  }
  // Whatever woke the wait, display events are read now.
  if (displayFd >= 0) PollDisplay(true, RealNowMs());
}

}  // namespace

TThreadQueue::~TThreadQueue() {
  if (WakeFd >= 0) ::close(WakeFd);
}

PThreadQueue QueueOf(DWORD threadId) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(threadId);
  // Null for a thread that never made a queue or whose queue has been released.
  return it == Registry().end() ? nullptr : it->second.lock();
}

TThreadQueue& CurrentQueueRef() {
  // Makes the queue on first use.
  if (!tQueue.Queue) CurrentQueue();
  return *tQueue.Queue;
}

PThreadQueue CurrentQueue() {
  if (!tQueue.Queue) {
    auto q = std::make_shared<TThreadQueue>();
    q->ThreadId = GetCurrentThreadId();
    // Nonblocking, so draining it in WaitForInput never blocks.
    q->WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry()[q->ThreadId] = q;
    tQueue.Queue = q;
  }
  return tQueue.Queue;
}

void WakeQueue(TThreadQueue& q) {
  // The stamp moves on every wake; the eventfd is written only while the thread sits in poll, so a
  // busy thread pays one atomic add.
  q.Stamp.fetch_add(1);
  if (q.WakeFd < 0 || !q.Waiting.load()) return;
  uint64_t one = 1;
  ssize_t put = ::write(q.WakeFd, &one, sizeof one);
  (void)put;
}

void WakeAllQueues() {
  std::vector<PThreadQueue> queues;
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    // Queues are collected under the registry lock and woken after it is released.
    for (auto& [id, weak] : Registry())
      if (auto q = weak.lock()) queues.push_back(q);
  }
  for (auto& q : queues) WakeQueue(*q);
}

void PostToQueue(TThreadQueue& q, const MSG& msg) {
  {
    std::lock_guard<std::mutex> guard(q.Lock);
    q.Posted.push_back(msg);
  }
  WakeQueue(q);
}

DWORD NowTick() { return GetTickCount(); }

bool PostInternal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD lPrivate) {
  PWindow w = Find(hwnd);
  // Foreign windows and windows whose thread has no queue refuse the post.
  if (!w || w->Foreign) return false;
  PThreadQueue q = QueueOf(w->ThreadId);
  if (!q) return false;
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = NowTick();
  POINT pt{};
  // The cursor position is taken when the message is posted.
  GetCursorPos(&pt);
  msg.pt = pt;
  msg.lPrivate = lPrivate;
  PostToQueue(*q, msg);
  return true;
}

DWORD StoreKeyText(TThreadQueue& q, const std::u16string& text) {
  std::lock_guard<std::mutex> guard(q.Lock);
  // A ring of KeyTexts.size() slots; with 8 slots, NextKeyText 9 uses slot 1 and returns 2. The
  // result is 1-based so 0 can mean no stored text. A slot is overwritten after that many further
  // stores.
  DWORD slot = q.NextKeyText++ % static_cast<DWORD>(q.KeyTexts.size());
  q.KeyTexts[slot] = text;
  return slot + 1;
}

void ResetQueues() {
  // Only the calling thread's queue; messages sent from other threads stay queued.
  PThreadQueue q = CurrentQueue();
  std::lock_guard<std::mutex> guard(q->Lock);
  q->Posted.clear();
  q->QuitPosted = false;
  q->QuitCode = 0;
  q->PaintHint = false;
}

}  // namespace hkwin

using namespace hkwin;

DWORD GetCurrentThreadId() {
  // The kernel thread id, fetched once per thread.
  thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

namespace {
std::vector<HWND> BroadcastTargets() {
  // Targets are collected first, so no message runs inside ForEach.
  std::vector<HWND> targets;
  Windows().ForEach([&](HWND h, const PWindow& w) {
    if (!w->Foreign && IsTopLevel(*w)) targets.push_back(h);
  });
  return targets;
}
}  // namespace

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // A broadcast send always answers 0.
    for (HWND h : BroadcastTargets()) SendMessageA(h, msg, wParam, lParam);
    return 0;
  }
  PWindow w = Find(hwnd);
  if (!w || w->Foreign) return 0;
  DWORD self = GetCurrentThreadId();
  // A window of the calling thread runs its procedure directly, with no queue.
  if (w->ThreadId == self) {
    if (!w->Proc) return 0;
    return CallProc(w->Proc, hwnd, msg, wParam, lParam);
  }
  // Another thread's window: its thread runs the procedure; we wait, and go
  // on answering what is sent to us meanwhile so two threads never deadlock.
  PThreadQueue target = QueueOf(w->ThreadId);
  if (!target) return 0;
  PThreadQueue mine = CurrentQueue();
  auto sent = std::make_shared<TSentMessage>();
  sent->Hwnd = hwnd;
  sent->Msg = msg;
  sent->WParam = wParam;
  sent->LParam = lParam;
  sent->Sender = mine;
  {
    std::lock_guard<std::mutex> guard(target->Lock);
    target->Sent.push_back(sent);
  }
  WakeQueue(*target);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(mine->Lock);
      // Done is read under this thread's lock, matching how RunSentMessages writes it.
      if (sent->Done) break;
    }
    if (!IsWindow(hwnd)) {
      // The window went away before its thread answered.
      std::lock_guard<std::mutex> guard(target->Lock);
      auto it = std::find(target->Sent.begin(), target->Sent.end(), sent);
      // Withdrawn only while still queued; once the target thread has taken it, the reply is
      // awaited as usual.
      if (it != target->Sent.end()) {
        target->Sent.erase(it);
        sent->Sender.reset();
        return 0;
      }
    }
    // Answering sends made to this thread while it waits keeps two threads sending to each other
    // from blocking for good.
    RunSentMessages(*mine);
    std::unique_lock<std::mutex> lock(mine->Lock);
    // The 5 ms bound makes the loop check again whether the window still exists; no wait while
    // sends to this thread are pending.
    if (!sent->Done && mine->Sent.empty()) mine->Replied.wait_for(lock, std::chrono::milliseconds(5));
  }
  return sent->Result;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // No window means a post to the calling thread.
  if (hwnd == nullptr) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) PostInternal(h, msg, wParam, lParam);
    return TRUE;
  }
  return PostInternal(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // The calling thread gets a queue if it has none; another thread must already have one.
  PThreadQueue q = threadId == GetCurrentThreadId() ? CurrentQueue() : QueueOf(threadId);
  if (!q) return FALSE;
  MSG msg{};
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = NowTick();
  PostToQueue(*q, msg);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  PThreadQueue q = CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(q->Lock);
    // Quit is a flag, not a queued message, so it comes after the posted messages; a second call
    // replaces the code.
    q->QuitPosted = true;
    q->QuitCode = exitCode;
  }
  WakeQueue(*q);
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  // Filter -1, which takes only thread messages, needs no window check.
  if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) return -1;
  PThreadQueue q = CurrentQueue();
  // Only the first search forces a display poll; later rounds follow WaitForInput, which polls on
  // every wake.
  bool forcePoll = true;
  for (;;) {
    // The stamp is read before searching, so anything that arrives during the search makes
    // WaitForInput return at once.
    uint32_t seen = q->Stamp.load();
    if (FindMessage(*q, msg, hwnd, filterMin, filterMax, true, forcePoll)) {
      q->LastTime = msg->time;
      q->LastPos = msg->pt;
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    WaitForInput(*q, seen);
    forcePoll = false;
  }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) return FALSE;
  TThreadQueue* q = &CurrentQueueRef();
  if (FindMessage(*q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false)) {
    if (removeFlags & PM_REMOVE) {
      q->LastTime = msg->time;
      q->LastPos = msg->pt;
    }
    return TRUE;
  }
  // Idle: what was drawn reaches the display, at the poll's pace.
  // (once for each poll of the display, so at most every few milliseconds)
  if (tLastPoll != tLastPresent && q->ThreadId == InputThread()) {
    tLastPresent = tLastPoll;
    PresentDirty();
  }
  return FALSE;
}

BOOL WaitMessage() {
  PThreadQueue q = CurrentQueue();
  MSG msg;
  uint32_t seen = q->Stamp.load();
  // Looks without removing anything; returns TRUE whether or not it had to wait.
  if (FindMessage(*q, &msg, nullptr, 0, 0, false, true)) return TRUE;
  WaitForInput(*q, seen);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  PThreadQueue q = CurrentQueue();
  DWORD status = 0;
  {
    std::lock_guard<std::mutex> guard(q->Lock);
    if (!q->Posted.empty() || q->QuitPosted) status |= QS_POSTMESSAGE;
    if (!q->Sent.empty()) status |= QS_SENDMESSAGE;
  }
  if (q->ThreadId == InputThread() && RawInputPending()) status |= QS_INPUT;
  if (q->PaintHint && FindPaintWindow(q->ThreadId, nullptr) != nullptr) status |= QS_PAINT;
  uint64_t due = NextTimerDue(q->ThreadId);
  if (due != UINT64_MAX && due <= ClockNowMs()) status |= QS_TIMER;
  status &= flags;
  // The filtered bits go into both words: QS_POSTMESSAGE asked for with a post pending gives
  // 0x00080008.
  return status | (status << 16);
}

DWORD GetQueueChangeCount() { return CurrentQueueRef().Stamp.load(std::memory_order_relaxed); }

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  std::u16string text;
  PThreadQueue q = CurrentQueue();
  if (msg->lPrivate != 0) {
    std::lock_guard<std::mutex> guard(q->Lock);
    // The same 1-based slot StoreKeyText returned.
    size_t slot = (msg->lPrivate - 1) % q->KeyTexts.size();
    text = q->KeyTexts[slot];
  } else {
    // A key message made by a program: the US layout's character.
    int vk = static_cast<int>(msg->wParam);
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    WCHAR c = MapVirtualKeyToChar(vk, shift, caps);
    // Control without Alt turns letters into control codes ('a' and 'A' into 1, 'c' into 3). Other
    // characters are dropped, except for Return, Backspace, Escape and Tab, which keep theirs.
    if (c != 0 && (GetKeyState(VK_CONTROL) & 0x8000) && (GetKeyState(VK_MENU) & 0x8000) == 0) {
      if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + 1);
      else if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + 1);
      else if (vk != VK_RETURN && vk != VK_BACK && vk != VK_ESCAPE && vk != VK_TAB) c = 0;
    }
    if (c != 0) text.push_back(c);
  }
  if (text.empty()) return FALSE;
  UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  PWindow w = Find(msg->hwnd);
  PThreadQueue target = w ? QueueOf(w->ThreadId) : nullptr;
  if (!target) return FALSE;
  // The characters come next, before anything queued after the key.
  {
    std::lock_guard<std::mutex> guard(target->Lock);
    // Pushed in reverse to the front, so text "ab" comes out a then b, ahead of anything already
    // queued.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
      MSG c{};
      c.hwnd = msg->hwnd;
      c.message = charMsg;
      c.wParam = static_cast<WPARAM>(*it);
      // Keeps the low 32 bits of the key's lParam.
      c.lParam = msg->lParam & 0xFFFFFFFF;
      c.time = msg->time;
      c.pt = msg->pt;
      target->Posted.push_front(c);
    }
  }
  WakeQueue(*target);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // A timer with a callback in lParam runs it directly, whichever window or thread owns the
    // timer.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), NowTick());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  PWindow w = Find(msg->hwnd);
  // Only windows of the calling thread are dispatched; others answer 0.
  if (!w || !w->Proc || w->ThreadId != GetCurrentThreadId()) return 0;
  PThreadQueue q = CurrentQueue();
  q->LastTime = msg->time;
  q->LastPos = msg->pt;
  LRESULT r = CallProc(w->Proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
  return r;
}

UINT RegisterWindowMessageA(const char* name) {
  if (name == nullptr || *name == 0) return 0;
  static std::mutex lock;
  // Names are lowered first, so case does not matter; the first name gets 0xC000.
  static std::map<std::string, UINT> names;
  const std::string key = AsciiLower(std::string(name));
  std::lock_guard<std::mutex> guard(lock);
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  // Holds at most 0x3FFF names; after that the answer is 0.
  if (names.size() >= 0x3FFF) return 0;
  UINT id = 0xC000 + static_cast<UINT>(names.size());
  names.emplace(key, id);
  return id;
}

DWORD GetMessageTime() { return CurrentQueue()->LastTime; }

DWORD GetMessagePos() {
  POINT p = CurrentQueue()->LastPos;
  // Each coordinate is cut to 16 signed bits: x -1 gives a low word of 0xFFFF.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(p.x)), static_cast<WORD>(static_cast<SHORT>(p.y))));
}

BOOL InSendMessage() { return CurrentQueue()->InSend > 0 ? TRUE : FALSE; }
