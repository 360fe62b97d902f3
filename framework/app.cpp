#include "framework/app.h"

namespace {
CWinApp* g_app = nullptr;
HINSTANCE g_resource = nullptr;
}  // namespace

CWinApp::CWinApp(const char* app_name) : m_pszAppName(app_name), m_hInstance(nullptr) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
HINSTANCE AfxGetResourceHandle() { return g_resource; }
void AfxSetResourceHandle(HINSTANCE instance) {
  g_resource = instance;
  if (g_app != nullptr) g_app->m_hInstance = instance;
}
