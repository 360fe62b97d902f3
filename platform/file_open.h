// Opening a file named the Windows way, shared by the file calls and the
// version resource calls so both answer the same Win32 error for the same
// fault.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace qelv {

// The Linux path of an A-interface file name, or an error: null
// (ERROR_INVALID_PARAMETER), empty (ERROR_PATH_NOT_FOUND), MAX_PATH
// characters or more (ERROR_FILENAME_EXCED_RANGE), a drive we do not map
// (ERROR_PATH_NOT_FOUND). *trailing_separator tells whether the name ended
// in "\" or "/", which only a directory may.
DWORD MapFileName(const char* name, std::string* path, bool* trailing_separator);

// The Win32 error for a failed open or stat of path: a missing file is
// ERROR_FILE_NOT_FOUND when its folder exists, else ERROR_PATH_NOT_FOUND.
DWORD OpenErrorToWin32(int err, const std::string& path);

// Opens an existing file for reading; never waits on a FIFO. A directory
// is ERROR_ACCESS_DENIED, as for CreateFileA. On success *fd is the
// descriptor (close-on-exec) and 0 is returned.
DWORD OpenForReading(const char* name, int* fd);

}  // namespace qelv
