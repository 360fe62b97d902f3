#include "module/exports.h"

#include <new>

#include "base/log_sink.h"
#include "framework/cstring.h"
#include "infotree/info_item.h"
#include "platform/win_kernel.h"
#include "res/version.h"

CInfoItem* g_pRootItem = nullptr;
char g_szVersion[256] = {0};

int StartDLL() {
  try {
    g_pRootItem = new CInfoItem();
  } catch (const std::bad_alloc&) {
    // No exception leaves the module; the log line is still written.
  }
  return LogDebug("QELVCPU.DLL Start DLL");
}

void StopDLL() {
  LogDebug("QELVCPU.DLL Stop DLL");
  if (g_pRootItem == nullptr) return;
  LogDebug("QELVCPU.DLL Clear All Memory");
  g_pRootItem->Clear();
  delete g_pRootItem;
  g_pRootItem = nullptr;
}

const char* GetExtDLLVersion() {
  try {
    CString text;
    text.Format("%d.%d.%d.%d", QELV_VERSION_MAJOR, QELV_VERSION_MINOR, QELV_VERSION_PATCH, QELV_VERSION_TWEAK);
    lstrcpynA(g_szVersion, text, 255);
  } catch (const std::bad_alloc&) {
    // The same text, written without a temporary string.
    lstrcpynA(g_szVersion, QELV_VERSION_TEXT, 255);
  }
  return g_szVersion;
}

BOOL SetCTEntryPoint(CT_SMBIOS_STRUCT_PROC smbios_struct, CT_SMBIOS_HANDLE_PROC smbios_by_handle,
                     CT_SMBIOS_VERSION_PROC smbios_version, CT_QUERY_WMI_PROC query_wmi, CT_SERVICE_PROC service5,
                     CT_SERVICE_PROC service6) {
  g_hostServices = {smbios_struct, smbios_by_handle, smbios_version, query_wmi, service5, service6};
  return TRUE;
}
