#include "cpuid/leaf_dump.h"

#include <memory>

#include "base/log_sink.h"
#include "cpuid/leaf_items.h"
#include "infotree/info_item.h"

namespace {
// A processor or hypervisor may report an absurd maximum leaf; one dump
// never holds more leaves than this.
constexpr DWORD kMaxDumpLeaves = 256;
}  // namespace

CInfoItem* BuildLeafDump(const CString& name, DWORD first, DWORD last, LeafDumpLog log) {
  std::unique_ptr<CInfoItem> group(new CInfoItem());
  group->SetNameValue(name, CString());
  LogDebugF("QELVCPU:  CHECK EX CPUID FROM %08X TO %08X", first, last);
  if (first <= last) {
    DWORD end = last;
    if (last - first >= kMaxDumpLeaves) {
      end = first + (kMaxDumpLeaves - 1);
      LogDebugF("QELVCPU:  RANGE CUT AT %08X (%u LEAVES AT MOST)", end, kMaxDumpLeaves);
    }
    // Counted so that a last leaf of 0xFFFFFFFF ends the loop instead of
    // wrapping around to 0.
    for (DWORD leaf = first;; ++leaf) {
      if (log == LeafDumpLog::kStandard) {
        LogDebugF("QELVCPU:  EXEC 0x%08X - MAX 0x%08X", leaf, last);
      } else {
        LogExecLine(leaf);
      }
      LeafRegisters r = ExecLeaf(leaf);
      LogRegisterLine(r);
      CString title;
      title.Format("CPUID Function 0x%08X", leaf);
      CInfoItem* child = group->AddChild(title, CString());
      child->AddChild("EAX", RegisterText(r.eax));
      child->AddChild("EBX", RegisterText(r.ebx));
      child->AddChild("ECX", RegisterText(r.ecx));
      child->AddChild("EDX", RegisterText(r.edx));
      if (leaf == end) break;
    }
  }
  LogDebug("QELVCPU:  FIN");
  return group.release();
}
