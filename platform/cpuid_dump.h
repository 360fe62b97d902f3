// Reading CPUID dumps into a CpuidTable for the simulated processor.
//
// Two forms are read, detected per file by its first leaf line:
//  - the AIDA64/EVEREST report: "CPUID 00000001: 00000686-00000001-00000000-0383F9FF"
//    (EAX-EBX-ECX-EDX, dashes or blanks, colon optional, annotations after the
//    registers, " [SL nn]" marks a sub-leaf); "------[ Logical CPU #n ]------" and
//    "CPUID Registers (CPU #n):" open one processor's block; "CPU Type : ..., N MHz"
//    gives the clock;
//  - the raw form of `cpuid -r`: "   0x00000001 0x00: eax=0x... ebx=0x... ecx=0x... edx=0x...",
//    "CPU n:" opening one processor's block.
// Only sub-leaf 0 (or an unmarked line) of the first processor is kept; the first
// line of a leaf wins. A file without headers that repeats leaf 0 holds one block
// per repetition. Our own directives, one per line, work in both forms:
//   # qelv: no-cpuid 1 | # qelv: no-cpuid 2 | # qelv: clock-mhz N
//   # qelv: processors N | # qelv: no-tsc
#pragma once

#include <string>

#include "platform/processor.h"

namespace qelv {

// On failure returns false, leaves *out alone and sets *error to
// "LINE: expected ..." (LINE counted from 1).
bool ParseCpuidDump(const std::string& text, CpuidTable* out, std::string* error);

// The same for a file: errors read "FILE:LINE: expected ..." or
// "FILE: cannot read (reason)".
bool ParseCpuidDumpFile(const std::string& path, CpuidTable* out, std::string* error);

// The processor's leaves in the raw form of `cpuid -r`, one processor:
// every leaf of the standard, extended and Transmeta ranges it answers,
// the sub-leaves of 4, 7, 0xB, 0xD and 0x8000001D as `cpuid -r` lists
// them, and directives for what the leaves do not tell: the processor
// count, the clock (when clock_mhz is not 0), no CPUID at all.
std::string FormatRawCpuidDump(Processor& cpu, unsigned clock_mhz);

}  // namespace qelv
