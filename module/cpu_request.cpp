// GetCPUInfo: the processor report, per SMBIOS socket when the host can
// supply processor structures, else from CPUID alone.
#include <memory>
#include <new>
#include <utility>

#include "base/app.h"
#include "base/log_sink.h"
#include "cpureport/report.h"
#include "infotree/info_item.h"
#include "module/exports.h"
#include "platform/win_kernel.h"
#include "res/labels.h"
#include "smbios/processor_report.h"

namespace {

// Frees the held tree and puts an empty root in its place; null when the
// root itself cannot be allocated.
CInfoItem* NewRoot() {
  if (g_pRootItem != nullptr) {
    g_pRootItem->Clear();
    delete g_pRootItem;
    g_pRootItem = nullptr;
  }
  try {
    g_pRootItem = new CInfoItem();
  } catch (const std::bad_alloc&) {
  }
  return g_pRootItem;
}

void BuildCpuInfo(CInfoItem* root) {
  LogDebug("QELVCPU:    CPU Information");
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  DWORD n = info.dwNumberOfProcessors;

  char label[256] = {0};
  LoadLabel(label, sizeof(label), IDS_CPU_INFO);
  root->SetName(label);

  std::unique_ptr<CInfoItem> first(SMBIOSGetCPUInfo(0));
  if (first != nullptr) {
    LogDebug("QELVCPU:    USE SMBIOS...");
    LoadLabel(label, sizeof(label), IDS_CPU_COUNT2);
    CString count;
    count.Format("%d", static_cast<int>(n));
    root->AddChild(CString(label), count);
    AppendChild(root, std::move(first));
    for (DWORD i = 1; i < n; ++i) AppendChild(root, SMBIOSGetCPUInfo(static_cast<int>(i)));
  } else {
    AppendChild(root, GetCPUInfoCore(1));
  }
}

}  // namespace

// No exception leaves the module: when memory runs out the host gets the
// root with what was built, and null only when the root could not be made.
CInfoItem* GetCPUInfo() {
  CInfoItem* root = NewRoot();
  if (root == nullptr) {
    LogDebug("QELVCPU:    CPU Information");
    return nullptr;
  }
  try {
    BuildCpuInfo(root);
  } catch (const std::bad_alloc&) {
  }
  return root;
}
