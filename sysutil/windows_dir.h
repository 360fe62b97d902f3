// The Windows directory as the product sees it: on a Terminal Server of
// NT 4.0 each user has a Windows directory of their own, %windir%.
#pragma once

#include "platform/win_types.h"

// Writes the Windows directory into buffer (size characters with the NUL)
// and answers its length as the system reports it (the size needed when
// buffer is too small). On NT 4.0 Terminal Server the text is %windir%
// expanded; when that does not fit, the buffer is emptied and 0 answered.
UINT GetWindowsDir(char* buffer, UINT size);

// NT 4.0, a server, and the first string of ProductOptions' ProductSuite
// is "Terminal Server".
BOOL IsTerminalServerNT4();
