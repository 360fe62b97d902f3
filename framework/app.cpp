/*
 * Keeps the current application object and the resource handle in file-level variables; the
 * application constructed last is the current one.
 */
#include "framework/app.h"

#include "platform/win_user.h"

#ifndef WM_QUIT
#define WM_QUIT 0x0012
#endif

namespace {
CWinApp* g_app = nullptr;
HINSTANCE g_resource = nullptr;
}  // namespace

CWinApp::CWinApp(const char* app_name) : m_pszAppName(app_name), m_hInstance(nullptr) { g_app = this; }

CWinApp::~CWinApp() {
  // A later application may have taken the slot, and its pointer must stay.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinThread::PumpMessage() {
  MSG msg;
  // PeekMessageA does not wait, so an empty queue returns TRUE at once.
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return TRUE;
  return msg.message != WM_QUIT ? TRUE : FALSE;
}

CWinApp* AfxGetApp() { return g_app; }
CWinThread* AfxGetThread() { return g_app; }
HINSTANCE AfxGetResourceHandle() { return g_resource; }
void AfxSetResourceHandle(HINSTANCE instance) {
  g_resource = instance;
  if (g_app != nullptr) g_app->m_hInstance = instance;
}
