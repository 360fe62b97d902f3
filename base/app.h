// The application object and label loading: the labels are found through
// the instance handle recorded for the module when it is loaded.
#pragma once

#include "framework/app.h"
#include "framework/cstring.h"

class CCpuModuleApp : public CWinApp {
 public:
  CCpuModuleApp() = default;
};

extern CCpuModuleApp theApp;

// Copies label id into buffer (at most size - 1 bytes and a terminator).
// FALSE, with the buffer untouched, when the table lacks the label.
BOOL LoadLabel(char* buffer, int size, UINT id);

// A label as a framework string, through the framework's own resource
// loading: no length limit, the empty text when the table lacks it.
CString LoadLabelString(UINT id);
