// The display changed under the programs: its size, or the work area its
// panels leave. Windows hear of it as of any change of the desktop.
#pragma once

#include "platform/Types.h"

// The screen is now `width` x `height`: every top-level window of ours is
// told (WM_DISPLAYCHANGE).
void AnnounceDisplayChange(int width, int height);
// The work area changed: every top-level window of ours is told
// (WM_SETTINGCHANGE with SPI_SETWORKAREA).
void AnnounceWorkAreaChange();
// The default answer to WM_DISPLAYCHANGE: a shown top-level window left
// wholly off the new screen comes back inside the work area, its size kept.
// A window manager goes on placing windows for a while after the screen
// changed (jwm takes each one on again: it unmaps it and maps it back where
// it was), and its news may come before or after ours: for that while the
// window is looked at again each time the calling thread reads its messages,
// and one brought back and left where it was put is kept inside the work
// area the window manager publishes later.
void BringBackOntoTheScreen(HWND hwnd);
// Looks again at the calling thread's windows that answered the last
// display change by default, against the window's place, the screen and
// the work area as they are now.
void KeepWindowsOnTheScreen();
