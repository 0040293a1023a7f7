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
void BringBackOntoTheScreen(HWND hwnd);
