/*
 * Turns CPUID register words into log lines, hex text, Yes/No children and strings for the report.
 * Leaf reads go through ExecLeaf, and the other helpers log or format its result.
 */
#include "cpuid/leaf_items.h"

#include <vector>

#include "base/log_sink.h"
#include "cpuid/primitives.h"
#include "infotree/info_item.h"

LeafRegisters ExecLeaf(DWORD leaf) {
  LeafRegisters r;
  // The result can be ignored: on failure nothing is written and r keeps its zero defaults.
  ExecCPUID(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx);
  return r;
}

void LogExecLine(DWORD leaf) { LogDebugF("QELVCPU:  EXEC 0x%08X", leaf); }

void LogRegisterLine(const LeafRegisters& r) {
  LogDebugF("QELVCPU:  -> EAX:0x%08X EBX:0x%08X ECX:0x%08X EDX:0x%08X", r.eax, r.ebx, r.ecx, r.edx);
}

LeafRegisters ExecLeafLogged(DWORD leaf) {
  LogExecLine(leaf);
  LeafRegisters r = ExecLeaf(leaf);
  LogRegisterLine(r);
  return r;
}

CString RegisterText(DWORD word) {
  CString text;
  text.Format("0x%08X", word);
  return text;
}

const char* YesNo(bool set) { return set ? "Yes" : "No"; }

void AddBitChildren(CInfoItem* parent, DWORD word, const BitName* table, size_t count) {
  // A mask with several bits reads "Yes" when any one of them is set.
  for (size_t i = 0; i < count; ++i) parent->AddChild(table[i].name, YesNo((word & table[i].mask) != 0));
}

namespace {
void PutWord(char* at, DWORD w) {
  // Shifting makes the result independent of the machine's byte order: 0x756E6547 becomes "Genu".
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((w >> (8 * i)) & 0xFF);
}
}  // namespace

// count must not be negative. Three leaves need 3 * 16 + 1 = 49 bytes; a count of 0 gives the
// empty text.
CString ReadLeafText(DWORD first, int count) {
  // 16 bytes per leaf and a zero after the last, so the text ends there at
  // the latest.
  std::vector<char> buffer(static_cast<size_t>(count) * 16 + 1, '\0');
  for (int i = 0; i < count; ++i) {
    DWORD leaf = first + static_cast<DWORD>(i);
    LogExecLine(leaf);
    LeafRegisters r = ExecLeaf(leaf);
    char* at = buffer.data() + static_cast<size_t>(i) * 16;
    PutWord(at, r.eax);
    PutWord(at + 4, r.ebx);
    PutWord(at + 8, r.ecx);
    PutWord(at + 12, r.edx);
  }
  return CString(buffer.data());
}
