/*
 * Builds the Transmeta part of the report from two CPUID ranges, the standard extended leaves and
 * the vendor's own from 0x80860000. The first leaf of each range gives the highest leaf it offers,
 * and each later read is gated on that maximum. Decoded values collect in one group that stays
 * detached until the end, while the raw dumps go straight to root, so they stand before the group.
 */
#include "cpureport/transmeta.h"

#include <memory>
#include <utility>

#include "base/log_sink.h"
#include "cpuid/leaf_dump.h"
#include "cpuid/leaf_items.h"
#include "infotree/info_item.h"

namespace {

// Leaf 0x80000001 EDX.
constexpr BitName kExtendedFlags[] = {
    {0x00000020, "Model Specific Register"},
    {0x00008000, "Integer Conditional Move Instruction"},
};

// Leaf 0x80860001 EDX.
constexpr BitName kTransmetaFlags[] = {
    {0x00000001, "Recovery Active"},
    {0x00000002, "LongRun(TM) supported"},
    {0x00000004, "Persistent Translation supported"},
};

// EBX bytes from the highest down, then the whole ECX: "1.2.3.4-700".
CString RevisionText(const LeafRegisters& r) {
  CString text;
  text.Format("%u.%u.%u.%u-%u", (r.ebx >> 24) & 0xFF, (r.ebx >> 16) & 0xFF, (r.ebx >> 8) & 0xFF, r.ebx & 0xFF, r.ecx);
  return text;
}

// The register is read as signed, so 0xFFFFFFFF with the unit "%" gives "-1%". The unit is an
// argument, not part of the format, so its percent sign is printed as it is.
CString SignedText(DWORD word, const char* unit) {
  CString text;
  text.Format("%d%s", static_cast<int>(word), unit);
  return text;
}

}  // namespace

void AddTransmetaSection(CInfoItem* root) {
  LogDebug("QELVCPU:  GET TRANSMETA SPECIFICATION REGISTER");
  // Held by the unique_ptr until the last line hands it to root; an exception before that frees
  // the group, though dumps already appended stay.
  std::unique_ptr<CInfoItem> group(new CInfoItem());
  group->SetName("Transmeta CPUID Functions");

  const DWORD maxExtended = ExecLeafLogged(0x80000000).eax;

  if (maxExtended >= 0x80000001) {
    LogDebug("    TRANSMETA 0x80000001 CPUID COMMAND");
    const LeafRegisters r = ExecLeafLogged(0x80000001);
    CInfoItem* flags = group->AddChild("Extended Feature Flags", CString());
    flags->AddChild(RegisterText(r.edx), CString());
    AddBitChildren(flags, r.edx, kExtendedFlags);
  }

  // The name spans three leaves, so the test is on the last of them: a maximum of 0x80000003 gives
  // no name at all, not a partial one.
  if (maxExtended >= 0x80000004) {
    LogDebug("    TRANSMETA 0x80000002-4 CPUID COMMAND");
    const CString name = ReadLeafText(0x80000002, 3);
    LogDebugF("QELVCPU:  -> %s", name.c_str());
    group->AddChild("Processor Name String", name);
  }

  // Strictly greater, so the range starting at 0x80000005 holds at least one leaf.
  if (maxExtended > 0x80000004) {
    AppendChild(root, BuildLeafDump("CPUID Functions", 0x80000005, maxExtended, LeafDumpLog::kExtended));
  }

  LogDebug("    TRANSMETA 0x80860000 CPUID COMMAND");
  LogExecLine(0x80860000);
  const DWORD maxTransmeta = ExecLeaf(0x80860000).eax;

  if (maxTransmeta >= 0x80860001) {
    LogDebug("    TRANSMETA 0x80860001 CPUID COMMAND");
    const LeafRegisters r = ExecLeafLogged(0x80860001);
    group->AddChild("Revision ID", RevisionText(r));
    CInfoItem* flags = group->AddChild("Feature Flags", CString());
    AddBitChildren(flags, r.edx, kTransmetaFlags);
    group->AddChild("Processor Core Frequency", SignedText(r.ecx, "MHz"));
  }

  // Leaf 0x80860007 is read before 0x80860002, and its items come first.
  if (maxTransmeta >= 0x80860007) {
    LogDebug("    TRANSMETA 0x80860007 CPUID COMMAND");
    const LeafRegisters r = ExecLeafLogged(0x80860007);
    group->AddChild("Current Processor Core Frequency", SignedText(r.eax, "MHz"));
    group->AddChild("Current Processor Core Voltage", SignedText(r.ebx, "mV"));
    group->AddChild("Current Performance Percentage ", SignedText(r.ecx, "%"));
  }

  if (maxTransmeta >= 0x80860002) {
    LogDebug("    TRANSMETA 0x80860002 CPUID COMMAND");
    const LeafRegisters r = ExecLeafLogged(0x80860002);
    group->AddChild("Code Morphing Software Revision", RevisionText(r));
  }

  // The text spans 0x80860003 to 0x80860006, and again the last leaf decides.
  if (maxTransmeta >= 0x80860006) {
    LogDebug("    TRANSMETA 0x80860003-6 CPUID COMMAND");
    const CString info = ReadLeafText(0x80860003, 4);
    LogDebugF("QELVCPU:  -> %s", info.c_str());
    group->AddChild("Information String", info);
  }

  if (maxTransmeta > 0x80860007) {
    AppendChild(root,
                BuildLeafDump("Transmeta Extended CPUID Functions", 0x80860008, maxTransmeta, LeafDumpLog::kExtended));
  }
  AppendChild(root, std::move(group));
}
