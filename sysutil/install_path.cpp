/*
 * Reads the folder from the registry on each call and takes any result but a successful read as
 * not recorded.
 */
#include "sysutil/install_path.h"

#include "sysutil/registry_key.h"

const char kProductKey[] = "SOFTWARE\\Halden\\Qelvane";
const char kInstallPathValue[] = "InstallPath";

CString GetInstallPath() {
  CString path;
  if (ReadRegistryText(HKEY_LOCAL_MACHINE, kProductKey, kInstallPathValue, kInstallPathBytes, &path) !=
      RegTextResult::kRead) {
    return CString();
  }
  return path;
}
