// Text typed through an input method (XIM): uim, fcitx or ibus turn keys
// into Japanese and hand the program committed text. The input method may
// come after the program (a login starts both at once) and may go and come
// back (a user restarting it); keys are plain keyboard input meanwhile.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

#include "platform/drivers/x11/X11Connection.h"
#include "platform/drivers/x11/X11ServerNudge.h"

namespace hkx11 {

// The character-type locale from the environment, as every X11 program
// takes it before opening an input method; C.UTF-8 where Xlib does not
// support that one (or it is plain C, which has no Japanese). Only
// LC_CTYPE: number formats and the rest stay "C". Returns the locale taken.
std::string TakeCharacterLocale();

// An input method hands back the key presses it lets through, while the
// releases it does not filter come straight: a release may overtake the
// press of its key. For a key pressed with `state`, the modifiers (virtual
// keys) the platform still holds that the event says were up (a press
// handed back after its release: let go now), and those it has let go that
// the event says were held (held for this key only).
struct TModifierSync {
  std::vector<int> Release, Hold;
};
TModifierSync SyncModifiers(unsigned state, int vk);

class TInputMethod {
 public:
  // Opens the user's input method (XMODIFIERS), the local one (compose
  // keys) when it is not there, and watches for it to come.
  TInputMethod(Display* display, TConnectionWatch& connection);
  ~TInputMethod();
  TInputMethod(const TInputMethod&) = delete;
  TInputMethod& operator=(const TInputMethod&) = delete;

  // A top-level window of ours with its own event mask: it has an input
  // context while an input method is there, from now or from its coming.
  void Attach(Window window, long eventMask);
  void Detach(Window window);
  // The window got or lost the keyboard focus.
  void Focus(Window window, bool in);
  // The caret's place in the window: the input method shows its preedit
  // and candidates there, where it draws them at a spot.
  void SetSpot(Window window, int x, int y, int height);
  // The window is hidden or its edit left: what is being composed in it is
  // let go, so nothing of it stays drawn or takes the keys when it comes back.
  void Reset(Window window);

  // What a key press types: committed text of any length from the input
  // method, or the key's own text. Returns XLookupNone, XLookupChars,
  // XLookupKeySym or XLookupBoth.
  int Lookup(XKeyEvent& event, std::string* text, KeySym* keysym);

  // The input method's look at an event read from the display, in place of
  // XFilterEvent: true when it took the event (a key it composes with, a
  // message of its own). A server that puts its input method there
  // (XIM_SERVERS on the root changes) is taken while we have none.
  bool Take(XEvent& event);

  // A server's input method is open (not the local one).
  bool Connected() const { return FIm != nullptr && !FLocal; }
  // The display's connection is gone: nothing more may be sent on it.
  void Abandon() { FAbandoned = true; }

 private:
  struct TWindowContext {
    long Mask = 0;
    XIC Ic = nullptr;
    XIMStyle Style = 0;
    bool Focused = false;
    bool HasSpot = false;
    XPoint Spot{0, 0};
  };

  static void Destroyed(XIM im, XPointer self, XPointer);
  template <typename F>
  bool Call(Window server, F call);
  template <typename F>
  void Waiting(F call);
  bool ServerThere();
  bool HandedBack(const XEvent& event);
  bool Open(bool localOnly);
  bool OpenMethod(bool localOnly);
  void Close();
  void MakeContext(Window window, TWindowContext& context);
  void SendSpot(TWindowContext& context);
  XIMStyle ChooseStyle();

  Display* D;
  // Every call that waits on the server goes through it: a connection lost
  // meanwhile ends the wait, and the input method is let go.
  TConnectionWatch& FConnection;
  // Wakes a server that leaves a call of ours waiting.
  TServerNudge FNudge;
  XIM FIm = nullptr;
  bool FLocal = false;
  // The server's window, whose going Xlib watches; None for the local method.
  Window FServerWindow = None;
  bool FAbandoned = false;
  Atom FServers, FMark;
  // Keys the input method handed back while we waited on it, put back in
  // their order: they pass its filter without going to it again.
  std::vector<XKeyEvent> FHandedBack;
  XIMStyle FStyle = 0;
  XFontSet FFontSet = nullptr;
  std::map<Window, TWindowContext> FWindows;
};

}  // namespace hkx11
