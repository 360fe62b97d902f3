/*
 * Assembles the CPU report as one item tree and logs each step. GetCPUInfoCore reads the signature
 * once, then adds the optional summary, the feature flags and raw leaves, and finally the sections
 * for particular vendors. The signature's feature word also steers how the clock is obtained, and
 * its vendor text selects the closing sections. Children are appended as the steps run, so moving
 * a step changes the order of the report.
 */
#include "cpureport/report.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/app.h"
#include "base/log_sink.h"
#include "cpuid/leaf_dump.h"
#include "cpuid/leaf_items.h"
#include "cpuid/primitives.h"
#include "cpureport/amd_cyrix.h"
#include "cpureport/transmeta.h"
#include "ident/clock.h"
#include "ident/feature_flags.h"
#include "ident/naming.h"
#include "ident/wmi_clock.h"
#include "infotree/info_item.h"
#include "platform/win_kernel.h"
#include "res/labels.h"

namespace {

constexpr DWORD kHyperThreading = 0x10000000;  // leaf 1 EDX bit 28
// Sizes the three name buffers and is passed to GetCPUName as their limit, so the two cannot drift
// apart.
constexpr int kNameCapacity = 128;

// The host's WMI knows the rated clock of Hyper-Threading processors,
// whose measurement can mislead; everything else is measured.
int ChooseClock(DWORD features) {
  int mhz = 0;
  if ((features & kHyperThreading) != 0) mhz = GetCPUClockWMI();
  // A WMI answer below 1 counts as no answer. Without the Hyper-Threading bit mhz is still 0, so
  // the measurement follows directly.
  if (mhz < 1) mhz = GetCPUClock();
  return mhz;
}

CString ClockText(int mhz) {
  CString text;
  // 999 gives "999 MHz", 1000 gives "1.00 GHz" and 2394 gives "2.39 GHz".
  if (mhz <= 999) {
    text.Format("%d MHz", mhz);
  } else {
    text.Format("%.2f GHz", mhz / 1000.0);
  }
  return text;
}

// The 12 characters of leaf 0x80000000, read like the vendor text of leaf 0
// (EBX, EDX, ECX): a Crusoe spells "TransmetaCPU" there in that order.
CString ExtendedVendorText() {
  LogExecLine(0x80000000);
  const LeafRegisters r = ExecLeaf(0x80000000);
  // The thirteenth byte stays zero and ends the 12 copied characters.
  char text[13] = {0};
  const DWORD words[3] = {r.ebx, r.edx, r.ecx};
  for (int w = 0; w < 3; ++w) {
    for (int i = 0; i < 4; ++i) text[w * 4 + i] = static_cast<char>((words[w] >> (8 * i)) & 0xFF);
  }
  LogDebugF("QELVCPU:  -> %s", text);
  return CString(text);
}

}  // namespace

CInfoItem* GetCPUInfoCore(int withSummary) {
  // Holds the tree until the final release, so an exception on the way frees what was built.
  std::unique_ptr<CInfoItem> root(new CInfoItem());
  LogDebug("QELVCPU.DLL GetCPUInfoCore");

  WORD type = 0, family = 0, model = 0, stepping = 0;
  char vendor[17] = {0};
  DWORD features = 0;
  GetCPUSignature(&type, &family, &model, &stepping, vendor, &features);
  LogDebugF("CPUID %d-%d-%d-%d %s %08X", type, family, model, stepping, vendor, features);

  char maker[kNameCapacity] = {0};
  char modelName[kNameCapacity] = {0};
  char detail[kNameCapacity] = {0};
  char label[256] = {0};
  DWORD maxLeaf = 0;

  if (withSummary != 0) {
    LogDebug("  GET ALL CPU DATA");
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    GetSystemInfo(&info);
    LoadLabel(label, sizeof label, IDS_CPU_COUNT);
    CString count;
    count.Format("%d", static_cast<int>(info.dwNumberOfProcessors));
    root->AddChild(label, count);

    // Created before the name and clock but appended after them, which puts the CPUID line last in
    // the summary.
    std::unique_ptr<CInfoItem> signature(new CInfoItem());
    signature->SetName("CPUID");
    if (HasCPUID(&maxLeaf) == 1) {
      CString text;
      // Type 0, family 6, model 7, stepping 3 reads "00 - 06 - 07 - 03".
      text.Format("%02X - %02X - %02X - %02X", type, family, model, stepping);
      signature->SetValue(text);
    } else {
      LoadLabel(label, sizeof label, IDS_NOT_SUPPORTED);
      signature->SetValue(label);
    }

    LogDebug("  GET CPU NAME");
    // maker is needed again for the root's name, which is likewise set from it only when
    // withSummary is non-zero.
    GetCPUName(maker, modelName, detail, kNameCapacity);
    LogDebugF("   CPU = %s %s %s", maker, modelName, detail);
    LoadLabel(label, sizeof label, IDS_CPU_NAME);
    // Starting with a CString makes each + join text; two char pointers cannot be added.
    root->AddChild(label, CString(maker) + " " + modelName + " " + detail);

    LogDebug("  GET MAX CPUID COMMAND");
    // Without CPUID the clock child is left out altogether and nothing is measured.
    if (HasCPUID(&maxLeaf) == 1) {
      LogDebugF("   CPUID COMMAND < 0x%08X", maxLeaf);
      std::unique_ptr<CInfoItem> clock(new CInfoItem());
      LoadLabel(label, sizeof label, IDS_CPU_CLOCK);
      clock->SetName(label);
      LogDebug("  GET CPU CLOCK...");
      const int mhz = ChooseClock(features);
      LogDebugF("   CPU CLOCK = %d", mhz);
      clock->SetValue(ClockText(mhz));
      AppendChild(root.get(), std::move(clock));
    }
    AppendChild(root.get(), std::move(signature));
  }

  LogDebug("  ENUM CPUID COMMAND");
  // Outside the summary condition, so both forms of the report carry the flags and the leaf dump.
  if (HasCPUID(&maxLeaf) == 1) {
    LogDebugF("QELVCPU:   CPUID MAX = 0x%08X", maxLeaf);
    std::unique_ptr<CInfoItem> flags(new CInfoItem());
    CInfoItem* filled = GetCPUFeatureFlag(features, 1, flags.get());
    // flags guards the item only while it is being filled. It must let go before the tree takes
    // the returned pointer, or the item could be freed twice.
    flags.release();
    AppendChild(root.get(), filled);
    // Leaves 0 and 1 are shown by the signature, the summary and the flags.
    if (maxLeaf > 1) AppendChild(root.get(), BuildLeafDump("CPUID Functions", 2, maxLeaf, LeafDumpLog::kStandard));
  }

  if (withSummary != 0) {
    root->SetNameValue(CString(maker) + " x86 Based CPU", CString());
  } else {
    root->SetNameValue("CPU Feature", CString());
  }

  LogDebug("  CHECK NON INTEL'S CPU COMMAND");
  // Without CPUID vendor is empty, so neither name matches.
  if (std::strcmp(vendor, "AuthenticAMD") == 0 || std::strcmp(vendor, "CyrixInstead") == 0) {
    AddAmdCyrixSection(vendor, root.get());
  }

  // The call stands left of ||, so leaf 0x80000000 is requested and logged whatever the vendor is.
  if (ExtendedVendorText() == "TransmetaCPU" || std::strcmp(vendor, "GenuineTMx86") == 0) {
    AddTransmetaSection(root.get());
  }

  LogDebug("QELVCPU.DLL Exit:GetCPUInfoCore");
  // The caller now owns the whole tree.
  return root.release();
}
