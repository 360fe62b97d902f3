#include "module/exports.h"

#include <new>
#include <string>

#include "base/log_sink.h"
#include "framework/cstring.h"
#include "infotree/info_item.h"
#include "platform/processor.h"
#include "platform/win_kernel.h"
#include "res/version.h"

CInfoItem* g_pRootItem = nullptr;
char g_szVersion[256] = {0};

namespace {

// A dump the module was given and could not read is said once, at start:
// the report then describes this machine's processor instead.
void LogCpuidDumpProblem() {
  try {
    const std::string& problem = qelv::CpuidDumpProblem();
    if (!problem.empty()) LogDebug(("QELVCPU.DLL CPUID dump not used: " + problem).c_str());
  } catch (const std::bad_alloc&) {
    // Without memory the line is dropped, as the log sink drops lines.
  }
}

}  // namespace

int StartDLL() {
  try {
    g_pRootItem = new CInfoItem();
  } catch (const std::bad_alloc&) {
    // No exception leaves the module; the log line is still written.
  }
  const int result = LogDebug("QELVCPU.DLL Start DLL");
  LogCpuidDumpProblem();
  return result;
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
