// Screen metrics and the system colours.
#pragma once

#include "platform/Types.h"

// Indices passed to GetSystemMetrics. They are not contiguous (18, 19, 22 to 27 and others are
// skipped), so a table of metrics cannot simply be indexed by them.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
// The listing order does not follow the numbers: 80 comes before the pair 78 and 79, and each
// constant stands on its own value.
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
// The screen size comes from the display (the root window on X11; 1280 x
// 1024 headless unless a test sets another).
int GetSystemMetrics(int index);

// Action codes given to SystemParametersInfoA as its first argument. For SPI_GETWORKAREA, the
// comment on the declaration below describes what comes back.
constexpr int SPI_SETWORKAREA = 0x002F;
constexpr int SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA: the screen less the panels the display reserves room for.
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);

// Indices for GetSysColor and SysColorBrushValue. The numbering skips 25, so no name here maps to
// it.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
// COLOR_MAX equals the highest named index, COLOR_MENUBAR (30). A loop from 0 to COLOR_MAX
// inclusive therefore reaches every named index, and it passes the unnamed 25 on the way.
constexpr int COLOR_MAX = 30;
// Aliases share their target's index. For example, COLOR_3DFACE and COLOR_BTNFACE both ask for 15,
// so they get the same colour and the same brush value, 16 (index plus one, as SysColorBrushValue
// adds). Index 0 thus gives 1, never a null brush.
constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
// $00BBGGRR values of a classic light theme; 0 for an unknown index.
COLORREF GetSysColor(int index);
// For a class background: (HBRUSH)(COLOR_xxx + 1) names a system colour.
inline HBRUSH SysColorBrushValue(int index) { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1)); }
