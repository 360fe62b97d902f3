#include "base/app.h"

#include "framework/cstring.h"
#include "platform/win_kernel.h"
#include "res/labels.h"

CCpuModuleApp theApp;

namespace {
// What the library entry point does on attach: record the instance whose
// resources the framework loads from.
struct ModuleEntry {
  ModuleEntry() { AfxSetResourceHandle(qelv::ModuleResources()); }
};
const ModuleEntry g_entry;
}  // namespace

BOOL LoadLabel(char* buffer, int size, UINT id) {
  CString text;
  if (!text.LoadString(id) || text.IsEmpty()) return FALSE;
  lstrcpynA(buffer, text, size);
  return TRUE;
}

CString LoadLabelString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}
