// Whether the process serves a user on another computer.
#pragma once

#include "platform/win_types.h"

// 1 when CLIENTNAME is set and, blanks at the end dropped and in upper
// case, differs from COMPUTERNAME: a terminal-server client elsewhere.
BOOL IsRemoteClient();

// GetSystemMetrics(SM_REMOTESESSION): non-zero when the desktop is shown
// on a remote computer.
int IsRemoteConnection();
