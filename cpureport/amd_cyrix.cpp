/*
 * Builds the group of extended CPUID leaves for AMD and Cyrix processors. Leaf 0x80000000 supplies
 * the highest extended leaf, and each later step runs only when that maximum reaches the leaf it
 * needs. One flag, amd, picks the tables and labels, and any vendor other than "AuthenticAMD"
 * takes the Cyrix path. The group is filled first but attached to root last, so it follows the raw
 * dump.
 */
#include "cpureport/amd_cyrix.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/log_sink.h"
#include "cpuid/leaf_dump.h"
#include "cpuid/leaf_items.h"
#include "infotree/info_item.h"

namespace {

// Leaf 0x80000001 EDX, in display order.
constexpr BitName kAmdExtendedFlags[] = {
    {0x00000020, "K86 Family of Processors' Model Specific Register"},
    {0x00000800, "SYSCALL and SYSRET Instructions"},
    {0x00008000, "Integer Conditional Move Instruction"},
    {0x00010000, "Floating-Point Conditional Move Instruction"},
    {0x80000000, "3DNow! Instructions"},
    {0x00400000, "AMD Multimedia Instruction Extensions"},
    {0x40000000, "AMD 3DNow!(TM) Instruction Extensions"},
};

// Cannot be merged with the AMD table: the multimedia extensions are bit 24 here but bit 22 there.
constexpr BitName kCyrixExtendedFlags[] = {
    {0x00000020, "Cyrix Model Specific Register"},        {0x00000800, "SYSCALL and SYSRET Instructions"},
    {0x00008000, "Integer Conditional Move Instruction"}, {0x00010000, "Floating-Point Conditional Move Instruction"},
    {0x01000000, "6x86MX Multimedia Extensions"},
};

// Leaf 0x80000007 EDX (AMD only).
constexpr BitName kAmdPowerFlags[] = {
    {0x00000002, "Bus Divisor Control"},
    {0x00000004, "Voltage ID Control"},
};

}  // namespace

void AddAmdCyrixSection(const char* vendor, CInfoItem* root) {
  const bool amd = std::strcmp(vendor, "AuthenticAMD") == 0;
  LogDebug("QELVCPU:  GET AMD/CYRIX SPECIFICATION REGISTER");
  // The unique_ptr frees the half-built group if a later step throws.
  std::unique_ptr<CInfoItem> group(new CInfoItem());
  group->SetName(amd ? "AMD CPUID Functions" : "Cyrix CPUID Functions");

  // Without CPUID this is 0, which fails each test below. The comparisons are unsigned, so values
  // from 0x80000000 up do not turn negative.
  const DWORD maxExtended = ExecLeafLogged(0x80000000).eax;
  LogDebugF("   AMD/CYRIX MAX CPUID COMMAND < 0x%08X", maxExtended);

  if (maxExtended >= 0x80000001) {
    const LeafRegisters r = ExecLeafLogged(0x80000001);
    std::unique_ptr<CInfoItem> flags(new CInfoItem());
    flags->SetName("Extended Feature Flags");
    // The raw word is stored as a child's name with no value, ahead of the decoded bits.
    flags->AddChild(RegisterText(r.edx), CString());
    if (amd) {
      LogDebug("    AMD CPUID COMMAND");
      AddBitChildren(flags.get(), r.edx, kAmdExtendedFlags);
      LogDebug("    AMD CPUID COMMAND - END");
    } else {
      LogDebug("    CYRIX CPUID COMMAND");
      AddBitChildren(flags.get(), r.edx, kCyrixExtendedFlags);
      LogDebug("    CYRIX CPUID COMMAND - END");
    }
    AppendChild(group.get(), std::move(flags));
  }

  // The name fills leaves 0x80000002 to 0x80000004, 3 * 16 = 48 bytes, so the test is on the last
  // of them.
  if (maxExtended >= 0x80000004) {
    const CString name = ReadLeafText(0x80000002, 3);
    LogDebugF("QELVCPU:  -> %s", name.c_str());
    group->AddChild("Processor Name String", name);
  }

  if (maxExtended >= 0x80000005) {
    LogDebug("    GENERIC 0x80000005 CPUID COMMAND");
    std::unique_ptr<CInfoItem> l1(new CInfoItem());
    l1->SetName("L1 Cache Information");
    const LeafRegisters r = ExecLeafLogged(0x80000005);
    if (amd) {
      l1->AddChild("L1 Instruction Cache Information", RegisterText(r.edx));
      l1->AddChild("L1 Data Cache Information", RegisterText(r.ecx));
      l1->AddChild("TLB Information", RegisterText(r.ebx));
    } else {
      // ECX is the one L1 word shown on this path; EDX appears only in the log.
      l1->AddChild("L1 Cache Information", RegisterText(r.ecx));
      l1->AddChild("TLB Information", RegisterText(r.ebx));
    }
    AppendChild(group.get(), std::move(l1));
  }

  if (maxExtended >= 0x80000006) {
    LogDebug("    GENERIC 0x80000006 CPUID COMMAND");
    const LeafRegisters r = ExecLeafLogged(0x80000006);
    // The leaf is run and logged for both vendors, but only AMD gets a child for it.
    if (amd) group->AddChild("L2 Cache Information", RegisterText(r.ecx));
  }

  if (maxExtended >= 0x80000007) {
    LogDebug("    GENERIC 0x80000007 CPUID COMMAND");
    const LeafRegisters r = ExecLeafLogged(0x80000007);
    if (amd) {
      // power points to a child held by group, so it must not be deleted here.
      CInfoItem* power = group->AddChild("EPM Flags", CString());
      AddBitChildren(power, r.edx, kAmdPowerFlags);
    }
  }

  // Leaves 0x80000006 and 0x80000007 appear both decoded and in the dump.
  if (maxExtended > 0x80000007) {
    // A maximum of 0x80000008 dumps three leaves, 0x80000006 to 0x80000008. BuildLeafDump cuts an
    // absurdly large range to 256 leaves.
    AppendChild(root, BuildLeafDump("Extended CPUID Functions", 0x80000006, maxExtended, LeafDumpLog::kExtended));
  }
  AppendChild(root, std::move(group));
}
