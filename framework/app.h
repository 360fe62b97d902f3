// The application object and the instance handle its resources are
// loaded through.
#pragma once

#include "framework/object.h"

// A thread of the framework and its message queue.
class CWinThread : public CObject {
 public:
  // Takes one waiting message off the thread's queue; FALSE when that
  // message asks the thread to quit. There are no windows to hand it to.
  virtual BOOL PumpMessage();
};

class CWinApp : public CWinThread {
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
// The calling thread's object: the application's, as the module's code
// runs on the host's thread.
CWinThread* AfxGetThread();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
