// GetCPUInfo: the processor report, per SMBIOS socket when the host can
// supply processor structures, else from CPUID alone.
#include <new>

#include "cpureport/report.h"
#include "infotree/info_item.h"
#include "base/app.h"
#include "module/exports.h"
#include "base/log_sink.h"
#include "platform/win_kernel.h"
#include "res/labels.h"
#include "smbios/processor_report.h"

namespace {

CInfoItem* BuildCpuInfo() {
  if (g_pRootItem != nullptr) {
    g_pRootItem->Clear();
    delete g_pRootItem;
    g_pRootItem = nullptr;
  }
  LogDebug("QELVCPU:    CPU Information");
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  DWORD n = info.dwNumberOfProcessors;

  char label[256] = {0};
  LoadLabel(label, sizeof(label), IDS_CPU_INFO);
  g_pRootItem = new CInfoItem();
  g_pRootItem->SetName(label);

  CInfoItem* first = SMBIOSGetCPUInfo(0);
  if (first != nullptr) {
    LogDebug("QELVCPU:    USE SMBIOS...");
    LoadLabel(label, sizeof(label), IDS_CPU_COUNT2);
    CString count;
    count.Format("%d", static_cast<int>(n));
    g_pRootItem->AddChild(CString(label), count);
    g_pRootItem->m_children.AddTail(first);
    for (DWORD i = 1; i < n; ++i) {
      if (CInfoItem* socket = SMBIOSGetCPUInfo(static_cast<int>(i))) g_pRootItem->m_children.AddTail(socket);
    }
  } else {
    g_pRootItem->m_children.AddTail(GetCPUInfoCore(1));
  }
  return g_pRootItem;
}

}  // namespace

// No exception leaves the module: when memory runs out the host gets the
// tree as far as it was built (or null before the root existed).
CInfoItem* GetCPUInfo() {
  try {
    return BuildCpuInfo();
  } catch (const std::bad_alloc&) {
    return g_pRootItem;
  }
}
