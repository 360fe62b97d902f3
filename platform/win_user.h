// user32 services of the platform (user.cpp) and the window and drawing
// types of the late-bound calls. There is no window system here: the
// layered-window functions and msimg32's AlphaBlend are absent, as on a
// Windows without them, so a late-bound call finds nothing.
#pragma once

#include "platform/win_types.h"

#ifndef _WIN32

struct HWND__ {
  int unused;
};
typedef HWND__* HWND;
struct HDC__ {
  int unused;
};
typedef HDC__* HDC;
typedef DWORD COLORREF;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

// AlphaBlend's blend description, passed by value.
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

#define LWA_COLORKEY 0x00000001u
#define LWA_ALPHA 0x00000002u
#define ULW_COLORKEY 0x00000001u
#define ULW_ALPHA 0x00000002u
#define ULW_OPAQUE 0x00000004u

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_REMOTESESSION 0x1000

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// SM_REMOTESESSION: 1 when the process runs in an SSH session
// (SSH_CONNECTION set), else 0; 0 for every other index.
int WINAPI GetSystemMetrics(int index);
// No message queue on Linux: always FALSE, msg untouched.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);

#endif  // _WIN32
