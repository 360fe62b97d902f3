#include "module/exports.h"

#include <new>

#include "framework/cstring.h"
#include "infotree/info_item.h"
#include "module/log_sink.h"
#include "platform/win_kernel.h"

CInfoItem* g_pRootItem = nullptr;
char g_szVersion[256] = {0};

int StartDLL() {
  try {
    g_pRootItem = new CInfoItem();
    return LogDebug("QELVCPU.DLL Start DLL");
  } catch (const std::bad_alloc&) {
    return 0;  // no exception leaves the module
  }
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
  CString text;
  text.Format("%d.%d.%d.%d", 3, 0, 0, 53);
  lstrcpynA(g_szVersion, text, 255);
  return g_szVersion;
}
