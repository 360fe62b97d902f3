// Where the product is installed, as its setup recorded it.
#pragma once

#include "framework/cstring.h"

// The key and value that hold the installation folder.
extern const char kProductKey[];        // "SOFTWARE\Halden\Qelvane" under HKEY_LOCAL_MACHINE
extern const char kInstallPathValue[];  // "InstallPath"
constexpr DWORD kInstallPathBytes = 1024;

// The folder, empty when it is not recorded (or does not fit in 1024 bytes).
CString GetInstallPath();
