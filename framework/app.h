// The application object and the instance handle its resources are
// loaded through.
#pragma once

#include "framework/object.h"

class CWinApp : public CObject {
 public:
  explicit CWinApp(const char* app_name = nullptr);
  ~CWinApp();
  QELV_DELETING_DESTRUCTOR(CWinApp)
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }

  const char* m_pszAppName;
  HINSTANCE m_hInstance;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
