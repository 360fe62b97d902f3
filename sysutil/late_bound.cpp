/*
 * Finds newer drawing and window functions at call time, so the program needs no import of them to
 * start. Each wrapper keeps a CLateBoundLibrary on its stack, looks the function up, calls it, and
 * releases the library on return. The function pointer must therefore not outlive the wrapper.
 */
#include "sysutil/late_bound.h"

#include "platform/win_kernel.h"

namespace {

using AlphaBlendProc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
using UpdateLayeredWindowProc = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

}  // namespace

CLateBoundLibrary::CLateBoundLibrary(const char* name) : m_hModule(LoadLibraryA(name)) {}

CLateBoundLibrary::~CLateBoundLibrary() {
  // A failed load took no reference, so there is none to give back.
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
}

FARPROC CLateBoundLibrary::FindProc(const char* function) const {
  // A failed load turns into a null function here, which leaves the wrappers a single test.
  return m_hModule != nullptr ? GetProcAddress(m_hModule, function) : nullptr;
}

BOOL CallAlphaBlend(HDC dest, int dest_x, int dest_y, int dest_width, int dest_height, HDC source, int source_x,
                    int source_y, int source_width, int source_height, BLENDFUNCTION blend) {
  CLateBoundLibrary library("msimg32.dll");
  AlphaBlendProc proc = library.Find<AlphaBlendProc>("AlphaBlend");
  if (proc == nullptr) return FALSE;
  // Any nonzero result becomes 1, while the two wrappers below pass theirs through.
  return proc(dest, dest_x, dest_y, dest_width, dest_height, source, source_x, source_y, source_width, source_height,
              blend)
             ? TRUE
             : FALSE;
}

BOOL CallSetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags) {
  CLateBoundLibrary library("user32.dll");
  SetLayeredWindowAttributesProc proc = library.Find<SetLayeredWindowAttributesProc>("SetLayeredWindowAttributes");
  return proc != nullptr ? proc(window, key, alpha, flags) : FALSE;
}

BOOL CallUpdateLayeredWindow(HWND window, HDC dest, POINT* dest_point, SIZE* size, HDC source, POINT* source_point,
                             COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
  CLateBoundLibrary library("user32.dll");
  UpdateLayeredWindowProc proc = library.Find<UpdateLayeredWindowProc>("UpdateLayeredWindow");
  return proc != nullptr ? proc(window, dest, dest_point, size, source, source_point, key, blend, flags) : FALSE;
}
