/*
 * Turns a feature word into a list of named Yes/No children for a report. GetCPUFeatureFlag adds
 * the raw word first, then walks the row table in display order, and RowValue works out the text
 * for each row. Plain rows depend on the passed word alone. The serial number and Hyper-Threading
 * rows may also run CPUID on the current processor, so their text can reflect more than the word
 * given.
 */
#include "ident/feature_flags.h"

#include <memory>
#include <new>

#include "base/log_sink.h"
#include "cpuid/leaf_items.h"
#include "infotree/info_item.h"

namespace {

// Selects how RowValue treats a set bit; a clear bit gives No for every kind.
enum class FlagKind { kPlain, kSerialNumber, kHyperThreading };

struct FeatureRow {
  int bit;
  const char* name;
  FlagKind kind;
};

// Display order; bits 10, 20 and 30 have no row. The spellings are the
// product's own ("Extention" included).
constexpr FeatureRow kFeatureRows[] = {
    {0, "Floating-point Unit on Chip", FlagKind::kPlain},
    {1, "Virtual Mode Extension", FlagKind::kPlain},
    {2, "Debugging Extention", FlagKind::kPlain},
    {3, "Page Size Extention", FlagKind::kPlain},
    {4, "Time Stamp Counter", FlagKind::kPlain},
    {5, "Model Specific Register", FlagKind::kPlain},
    {6, "Physical Address Extention", FlagKind::kPlain},
    {7, "Machine Check Exception", FlagKind::kPlain},
    {8, "CMPXCHG8 Instruction Supported", FlagKind::kPlain},
    {9, "On-Chip APIC Hardware Supported", FlagKind::kPlain},
    {11, "Fast System Call", FlagKind::kPlain},
    {12, "Memory Type Range Registers", FlagKind::kPlain},
    {13, "Page Global Enable", FlagKind::kPlain},
    {14, "Machine Check Architecture", FlagKind::kPlain},
    {15, "Conditional Move Instruction Supported", FlagKind::kPlain},
    {16, "Page Attribute Table", FlagKind::kPlain},
    {17, "36bit Page Size Extention", FlagKind::kPlain},
    {18, "Processor Serial Number", FlagKind::kSerialNumber},
    {19, "CLFLUSH Instruction Supported", FlagKind::kPlain},
    {21, "Debug Store", FlagKind::kPlain},
    {22, "Thermal Monitor and Software Controlled Clock Facilities Supported", FlagKind::kPlain},
    {23, "Intel Architecture MMX Technology Supported", FlagKind::kPlain},
    {24, "Fast Floating-point Save and Restore", FlagKind::kPlain},
    {25, "Streaming SIMD Extension supported", FlagKind::kPlain},
    {26, "Streaming SIMD Extensions 2", FlagKind::kPlain},
    {27, "Self-Snoop", FlagKind::kPlain},
    {28, "Hyper-Threading Technology", FlagKind::kHyperThreading},
    {29, "Thermal Monitor Supported", FlagKind::kPlain},
    {31, "Signal Break on FERR", FlagKind::kPlain},
};

// "%08X-%08X-%08X": the signature (leaf 1 EAX), then leaf 3 EDX and ECX.
CString SerialNumberText() {
  // The upper third of the number is the signature, so leaf 1 is read besides leaf 3.
  const DWORD signature = ExecLeafLogged(1).eax;
  const LeafRegisters low = ExecLeafLogged(3);
  CString text;
  text.Format("%08X-%08X-%08X", signature, low.edx, low.ecx);
  return text;
}

// Two or more logical processors in leaf 1 EBX bits 16-23.
bool HasSiblings() { return (ExecLeaf(1).ebx & 0x00FE0000) != 0; }

CString RowValue(const FeatureRow& row, DWORD features, int serial_number) {
  // Shifting the unsigned word brings the row's bit to position 0: features 0x00800000 with bit 23
  // gives 1, with bit 22 gives 2, which the mask turns into 0.
  const bool set = ((features >> row.bit) & 1) != 0;
  if (!set) return YesNo(false);
  switch (row.kind) {
    case FlagKind::kSerialNumber:
      return serial_number != 0 ? SerialNumberText() : CString(YesNo(true));
    case FlagKind::kHyperThreading:
      // A set bit is not enough for Yes. A count of 1 is 0x00010000 in EBX, which the mask
      // 0x00FE0000 drops, giving No; a count of 2 is 0x00020000 and gives Yes.
      return YesNo(HasSiblings());
    case FlagKind::kPlain:
      break;
  }
  return YesNo(true);
}

}  // namespace

CInfoItem* GetCPUFeatureFlag(DWORD features, int serial_number, CInfoItem* item) {
  // Nothing may unwind into the host: on an allocation failure the item is
  // returned as far as it was filled.
  try {
    // The allocation sits inside the try block, so if it fails item is still null and null is what
    // the caller gets.
    if (item == nullptr) item = new CInfoItem();
    item->SetName("CPU Feature Flag");
    item->AddChild(RegisterText(features), CString());
    for (const FeatureRow& row : kFeatureRows) item->AddChild(row.name, RowValue(row, features, serial_number));
  } catch (const std::bad_alloc&) {
  }
  // For a non-null argument this is the same pointer, with the new children added to it.
  return item;
}
