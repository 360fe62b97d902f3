// The application object and label loading.
#pragma once

#include "framework/app.h"

class CCpuModuleApp : public CWinApp {
 public:
  CCpuModuleApp() = default;
};

extern CCpuModuleApp theApp;

// Copies label id into buffer (at most size - 1 bytes and a terminator).
// FALSE, with the buffer untouched, when the table lacks the label.
BOOL LoadLabel(char* buffer, int size, UINT id);
