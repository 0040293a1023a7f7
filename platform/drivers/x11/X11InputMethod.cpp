#include "platform/drivers/x11/X11InputMethod.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstring>
#include <vector>

#include "platform/Input.h"

namespace hkx11 {
namespace {

// Latin-1 (what XLookupString gives) as UTF-8.
std::string Latin1ToUtf8(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A keysym that names a Unicode character (a layout beyond Latin-1) as UTF-8.
std::string UnicodeKeysymToUtf8(KeySym sym) {
  if ((sym & 0xFF000000UL) != 0x01000000UL) return "";
  const unsigned long cp = sym & 0x00FFFFFFUL;
  if (cp < 0x20 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "";
  std::string out;
  if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  return out;
}

// The input method XMODIFIERS names (@im=NAME); empty when it names none.
std::string NamedInputMethod() {
  const char* modifiers = XSetLocaleModifiers(nullptr);
  const std::string all = modifiers != nullptr ? modifiers : "";
  const size_t at = all.find("@im=");
  if (at == std::string::npos) return "";
  const size_t from = at + 4;
  return all.substr(from, all.find('@', from) - from);
}

// The window of the server on the display that puts the input method
// `name` there (any server, for an empty name): named in XIM_SERVERS, its
// selection held (a killed one leaves its name behind). None when there is
// none.
Window ServerWindow(Display* d, const std::string& name) {
  const Atom wanted = name.empty() ? None : XInternAtom(d, ("@server=" + name).c_str(), True);
  if (!name.empty() && wanted == None) return None;
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Window owner = None;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "XIM_SERVERS", False), 0, 64, False, XA_ATOM, &type,
                         &format, &n, &after, &data) == Success &&
      data != nullptr && format == 32)
    for (unsigned long i = 0; i < n && owner == None; ++i) {
      const Atom server = reinterpret_cast<Atom*>(data)[i];
      if (wanted == None || server == wanted) owner = XGetSelectionOwner(d, server);
    }
  if (data) XFree(data);
  return owner;
}

}  // namespace

TModifierSync SyncModifiers(unsigned state, int vk) {
  TModifierSync sync;
  const std::pair<unsigned, int> modifiers[] = {{ControlMask, VK_LCONTROL}, {ShiftMask, VK_LSHIFT}, {Mod1Mask, VK_LMENU}};
  for (auto [mask, left] : modifiers) {
    const int right = left + 1, generic = left == VK_LCONTROL ? VK_CONTROL : left == VK_LSHIFT ? VK_SHIFT : VK_MENU;
    // The modifier's own press: its state is from before it.
    if (vk == left || vk == right || vk == generic) continue;
    const bool leftDown = (GetAsyncKeyState(left) & 0x8000) != 0, rightDown = (GetAsyncKeyState(right) & 0x8000) != 0;
    if (state & mask) {
      if (!leftDown && !rightDown) sync.Hold.push_back(left);
    } else {
      if (leftDown) sync.Release.push_back(left);
      if (rightDown) sync.Release.push_back(right);
    }
  }
  return sync;
}

std::string TakeCharacterLocale() {
  const char* got = std::setlocale(LC_CTYPE, "");
  const std::string name = got != nullptr ? got : "";
  if (got != nullptr && name != "C" && name != "POSIX" && XSupportsLocale()) return name;
  if (const char* utf8 = std::setlocale(LC_CTYPE, "C.UTF-8"); utf8 != nullptr && XSupportsLocale()) return utf8;
  got = std::setlocale(LC_CTYPE, "C");
  return got != nullptr ? got : "C";
}

// Xlib reads the input method's messages while a call waits for its answer
// and puts each key handed back meanwhile at the head of its queue, so two
// of them come out reversed (a release before its press). Its mark that
// lets a handed-back key pass the filter holds for one key, too: the next
// went to the input method a second time, and came back after keys typed
// since. The keys are put back in their order; the first passes the filter
// on Xlib's mark, the others pass it by.
// Runs `call`, which may wait on the server of window `server`, under the
// connection's guard, the server woken should it leave the call waiting.
// False when the connection was lost meanwhile: the input method is let go
// unfreed, and nothing more is sent.
template <typename F>
bool TInputMethod::Call(Window server, F call) {
  FNudge.Begin(server);
  const bool kept = FConnection.Guarded(call);
  FNudge.End();
  if (!kept) {
    FAbandoned = true;
    FNudge.Stop();
  }
  return kept;
}

template <typename F>
void TInputMethod::Waiting(F call) {
  if (!ServerThere()) return;
  XEvent mark{};
  mark.xclient.type = ClientMessage;
  mark.xclient.display = D;
  mark.xclient.window = DefaultRootWindow(D);
  mark.xclient.message_type = FMark;
  mark.xclient.format = 32;
  XPutBackEvent(D, &mark);
  if (!Call(FServerWindow, call)) return;
  // What stands before the mark was put back during the call, newest first.
  std::vector<XEvent> back;
  for (;;) {
    XEvent ev;
    XNextEvent(D, &ev);
    if (ev.type == ClientMessage && ev.xclient.window == mark.xclient.window && ev.xclient.message_type == FMark) break;
    back.push_back(ev);
  }
  for (size_t i = 0; i < back.size(); ++i) {
    XPutBackEvent(D, &back[i]);
    if (i + 1 < back.size() && (back[i].type == KeyPress || back[i].type == KeyRelease))
      FHandedBack.push_back(back[i].xkey);
  }
}

// A server that has ended never answers, and Xlib would wait for its answer
// for good. Its end may be on the display already, the DestroyNotify of its
// window not taken yet: it is taken now, through Xlib's filter, which lets
// the input method go.
bool TInputMethod::ServerThere() {
  if (FIm == nullptr || FAbandoned) return false;
  if (FLocal || FServerWindow == None) return true;
  XSync(D, False);
  XEvent ev;
  auto destroyed = [](Display*, XEvent* e, XPointer w) -> Bool {
    return e->type == DestroyNotify && e->xdestroywindow.window == *reinterpret_cast<Window*>(w) &&
           e->xdestroywindow.event == e->xdestroywindow.window;
  };
  if (!XCheckIfEvent(D, &ev, destroyed, reinterpret_cast<XPointer>(&FServerWindow))) return true;
  if (!XFilterEvent(&ev, None)) XPutBackEvent(D, &ev);
  return false;
}

bool TInputMethod::HandedBack(const XEvent& event) {
  if (FHandedBack.empty() || (event.type != KeyPress && event.type != KeyRelease)) return false;
  const XKeyEvent& k = event.xkey;
  for (auto it = FHandedBack.begin(); it != FHandedBack.end(); ++it)
    if (it->type == k.type && it->serial == k.serial && it->window == k.window && it->time == k.time &&
        it->keycode == k.keycode && it->state == k.state) {
      FHandedBack.erase(it);
      return true;
    }
  return false;
}

TInputMethod::TInputMethod(Display* display, TConnectionWatch& connection)
    : D(display),
      FConnection(connection),
      FNudge(DisplayString(display)),
      FServers(XInternAtom(display, "XIM_SERVERS", False)),
      FMark(XInternAtom(display, "HK_INPUT_METHOD_WAIT", False)) {
  TakeCharacterLocale();
  Call(None, [&] {
    if (!Open(false)) Open(true);
  });
  // Servers coming are watched on the root ourselves, not through Xlib's
  // instantiate callback: that one opens an input method of its own to try
  // each server that comes and never frees it (libX11 1.8), a leak at every
  // start of a server. The root keeps what others of ours watch on it.
  XWindowAttributes root{};
  XGetWindowAttributes(D, DefaultRootWindow(D), &root);
  XSelectInput(D, DefaultRootWindow(D), root.your_event_mask | PropertyChangeMask);
}

TInputMethod::~TInputMethod() {
  // A dead connection: nothing to free on the server, and Xlib must not try.
  if (FAbandoned || !Call(FServerWindow, [&] { Close(); })) return;
  if (FFontSet) XFreeFontSet(D, FFontSet);
}

bool TInputMethod::Open(bool localOnly) {
  XSetLocaleModifiers(localOnly ? "@im=none" : "");
  // The server's handshake and the contexts' making wait on it.
  FNudge.Begin(localOnly ? None : ServerWindow(D, NamedInputMethod()));
  const bool opened = OpenMethod(localOnly);
  FNudge.End();
  return opened;
}

bool TInputMethod::OpenMethod(bool localOnly) {
  FIm = XOpenIM(D, nullptr, nullptr, nullptr);
  // The user's modifiers stay the current ones, for the servers to come.
  if (localOnly) XSetLocaleModifiers("");
  if (FIm == nullptr) return false;
  // Without the server XMODIFIERS names Xlib may hand out its local method.
  FServerWindow = localOnly ? None : ServerWindow(D, NamedInputMethod());
  FLocal = FServerWindow == None;
  XIMCallback destroy{reinterpret_cast<XPointer>(this), Destroyed};
  XSetIMValues(FIm, XNDestroyCallback, &destroy, nullptr);
  FStyle = ChooseStyle();
  for (auto& [window, context] : FWindows) MakeContext(window, context);
  return true;
}

void TInputMethod::Close() {
  for (auto& [window, context] : FWindows) {
    if (context.Ic) XDestroyIC(context.Ic);
    context.Ic = nullptr;
  }
  XIM im = FIm;
  FIm = nullptr;
  FLocal = false;
  FServerWindow = None;
  if (im) XCloseIM(im);
}

// Over the spot where the input method offers it, so its preedit and
// candidates stand at the caret; else in a window of its own (root style).
XIMStyle TInputMethod::ChooseStyle() {
  XIMStyles* styles = nullptr;
  if (XGetIMValues(FIm, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) return 0;
  const XIMStyle wanted[] = {XIMPreeditPosition | XIMStatusNothing, XIMPreeditPosition | XIMStatusNone,
                             XIMPreeditNothing | XIMStatusNothing, XIMPreeditNothing | XIMStatusNone,
                             XIMPreeditNone | XIMStatusNone};
  XIMStyle chosen = 0;
  for (XIMStyle w : wanted) {
    for (unsigned short i = 0; i < styles->count_styles && chosen == 0; ++i)
      if (styles->supported_styles[i] == w) chosen = w;
    if (chosen != 0) break;
  }
  XFree(styles);
  return chosen;
}

void TInputMethod::MakeContext(Window window, TWindowContext& context) {
  if (FIm == nullptr || FStyle == 0 || context.Ic != nullptr) return;
  if (FStyle & XIMPreeditPosition) {
    // The preedit is drawn in a font of the locale's character sets.
    if (FFontSet == nullptr) {
      char** missing = nullptr;
      int count = 0;
      char* fallback = nullptr;
      // Every pattern names a character set, so none is drawn in another's font.
      FFontSet = XCreateFontSet(D,
                                "-*-*-medium-r-normal--16-*-*-*-*-*-*-*,-*-*-medium-r-normal--14-*-*-*-*-*-*-*,"
                                "-*-*-*-*-*--*-*-*-*-*-*-*-*",
                                &missing, &count, &fallback);
      if (missing) XFreeStringList(missing);
    }
    XVaNestedList attrs = FFontSet ? XVaCreateNestedList(0, XNSpotLocation, &context.Spot, XNFontSet, FFontSet, nullptr)
                                   : XVaCreateNestedList(0, XNSpotLocation, &context.Spot, nullptr);
    context.Ic = XCreateIC(FIm, XNInputStyle, FStyle, XNClientWindow, window, XNFocusWindow, window,
                           XNPreeditAttributes, attrs, nullptr);
    XFree(attrs);
    context.Style = FStyle;
  }
  if (context.Ic == nullptr) {
    context.Style = (FStyle & XIMPreeditPosition) ? XIMPreeditNothing | XIMStatusNothing : FStyle;
    context.Ic = XCreateIC(FIm, XNInputStyle, context.Style, XNClientWindow, window, XNFocusWindow, window, nullptr);
  }
  if (context.Ic == nullptr) return;
  long filter = 0;
  XGetICValues(context.Ic, XNFilterEvents, &filter, nullptr);
  XSelectInput(D, window, context.Mask | filter);
  if (context.Focused) XSetICFocus(context.Ic);
}

void TInputMethod::Attach(Window window, long eventMask) {
  TWindowContext& context = FWindows[window];
  context = TWindowContext{};
  context.Mask = eventMask;
  Waiting([&] { MakeContext(window, context); });
}

void TInputMethod::Detach(Window window) {
  auto it = FWindows.find(window);
  if (it == FWindows.end()) return;
  if (it->second.Ic && !FAbandoned) Waiting([&] { XDestroyIC(it->second.Ic); });
  FWindows.erase(it);
}

void TInputMethod::Focus(Window window, bool in) {
  auto it = FWindows.find(window);
  if (it == FWindows.end()) return;
  it->second.Focused = in;
  if (it->second.Ic == nullptr || FAbandoned) return;
  if (!in) {
    XUnsetICFocus(it->second.Ic);
    return;
  }
  XSetICFocus(it->second.Ic);
  // Some input methods (fcitx) take the spot of a focused context only.
  SendSpot(it->second);
}

void TInputMethod::SetSpot(Window window, int x, int y, int height) {
  auto it = FWindows.find(window);
  if (it == FWindows.end()) return;
  TWindowContext& context = it->second;
  // The spot is where the preedit's baseline starts: the caret's foot.
  const XPoint spot{static_cast<short>(x), static_cast<short>(y + height)};
  if (context.HasSpot && context.Spot.x == spot.x && context.Spot.y == spot.y) return;
  context.Spot = spot;
  context.HasSpot = true;
  SendSpot(context);
}

void TInputMethod::Reset(Window window) {
  auto it = FWindows.find(window);
  if (it == FWindows.end() || it->second.Ic == nullptr || FAbandoned) return;
  // The input method drops the preedit or commits it, as it does. What Xlib
  // hands back is the preedit as it stood: the edit that held it is gone
  // or hidden, so it is typed nowhere.
  Waiting([&] {
    if (char* left = Xutf8ResetIC(it->second.Ic)) XFree(left);
  });
}

void TInputMethod::SendSpot(TWindowContext& context) {
  if (context.Ic == nullptr || !context.HasSpot || FAbandoned || !(context.Style & XIMPreeditPosition)) return;
  XVaNestedList attrs = XVaCreateNestedList(0, XNSpotLocation, &context.Spot, nullptr);
  Waiting([&] { XSetICValues(context.Ic, XNPreeditAttributes, attrs, nullptr); });
  XFree(attrs);
}

int TInputMethod::Lookup(XKeyEvent& event, std::string* text, KeySym* keysym) {
  text->clear();
  *keysym = NoSymbol;
  auto it = FWindows.find(event.window);
  XIC ic = it != FWindows.end() ? it->second.Ic : nullptr;
  if (ic != nullptr) {
    char buffer[256];
    Status status = XLookupNone;
    int n = Xutf8LookupString(ic, &event, buffer, sizeof buffer, keysym, &status);
    if (status == XBufferOverflow) {
      // A whole phrase: asked again with room for it.
      std::vector<char> big(static_cast<size_t>(n) + 1);
      n = Xutf8LookupString(ic, &event, big.data(), static_cast<int>(big.size()), keysym, &status);
      if (n > 0) text->assign(big.data(), static_cast<size_t>(n));
    } else if (n > 0) {
      text->assign(buffer, static_cast<size_t>(n));
    }
    return status;
  }
  char buffer[64];
  const int n = XLookupString(&event, buffer, sizeof buffer, keysym, nullptr);
  if (n > 0) *text = Latin1ToUtf8(buffer, n);
  else *text = UnicodeKeysymToUtf8(*keysym);
  if (!text->empty()) return XLookupBoth;
  return *keysym != NoSymbol ? XLookupKeySym : XLookupNone;
}

bool TInputMethod::Take(XEvent& event) {
  if (HandedBack(event) || FAbandoned) return false;
  // Xlib hands a key to the server and waits for its answer: not to one
  // that has ended.
  if ((event.type == KeyPress || event.type == KeyRelease) && !ServerThere()) return false;
  bool taken = false;
  if (!Call(FServerWindow, [&] { taken = XFilterEvent(&event, None); })) return false;
  if (taken) return true;
  if (event.type != PropertyNotify || event.xproperty.window != DefaultRootWindow(D) ||
      event.xproperty.atom != FServers || event.xproperty.state != PropertyNewValue || Connected())
    return false;
  // The server's method takes over from the local one; another server than
  // the user's leaves the local one in place.
  Call(None, [&] {
    if (FIm != nullptr) Close();
    if (!Open(false)) Open(true);
  });
  return false;
}

// The server went (ended, restarted): its method and every context of it
// are gone with it, and must not be freed. Keys are plain input until one
// comes again.
void TInputMethod::Destroyed(XIM, XPointer self, XPointer) {
  auto* me = reinterpret_cast<TInputMethod*>(self);
  me->FIm = nullptr;
  me->FLocal = false;
  me->FServerWindow = None;
  for (auto& [window, context] : me->FWindows) context.Ic = nullptr;
}

}  // namespace hkx11
