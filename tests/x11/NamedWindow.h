// Finding a program's window by its title under whatever frames a window
// manager puts between it and the root (some name their frames: icewm's
// "Frame", each of i3's containers).
#pragma once

#include <X11/Xlib.h>

#include <cstring>

namespace hktest {

// The first window named `title` at most `depth` levels below `under`
// (the root when 0); 0 when there is none.
inline Window FindNamedWindow(Display* d, const char* title, int depth, Window under = 0) {
  if (under == 0) under = DefaultRootWindow(d);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name != nullptr) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (found == 0 && depth > 0) found = FindNamedWindow(d, title, depth - 1, children[i]);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace hktest
