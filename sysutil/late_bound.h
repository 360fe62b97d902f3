// Calls into functions that older Windows versions lack, looked up when
// they are called: a missing library or function answers 0 and calls
// nothing.
#pragma once

#include "platform/win_types.h"
#include "platform/win_user.h"

// A library loaded for one call, released when it goes.
class CLateBoundLibrary {
 public:
  explicit CLateBoundLibrary(const char* name);
  ~CLateBoundLibrary();
  CLateBoundLibrary(const CLateBoundLibrary&) = delete;
  CLateBoundLibrary& operator=(const CLateBoundLibrary&) = delete;

  // The function of that name as type Proc; null when the library or the
  // function is missing.
  template <typename Proc>
  Proc Find(const char* function) const {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(FindProc(function)));
  }

 private:
  FARPROC FindProc(const char* function) const;
  HMODULE m_hModule;
};

// msimg32's AlphaBlend: its result as 0 or 1.
BOOL CallAlphaBlend(HDC dest, int dest_x, int dest_y, int dest_width, int dest_height, HDC source, int source_x,
                    int source_y, int source_width, int source_height, BLENDFUNCTION blend);
// user32's layered-window calls: their results.
BOOL CallSetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL CallUpdateLayeredWindow(HWND window, HDC dest, POINT* dest_point, SIZE* size, HDC source, POINT* source_point,
                             COLORREF key, BLENDFUNCTION* blend, DWORD flags);
