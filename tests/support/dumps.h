// The real CPUID dumps of tests/data/cpuid as simulated processors.
#pragma once

#include <string>

#include "platform/processor.h"

namespace qelv_test {

// The parsed dump tests/data/cpuid/<file>; a test failure (and an empty
// table) when it cannot be read.
qelv::CpuidTable LoadDump(const std::string& file);

// Leaf words holding 12 characters four at a time, lowest byte first, in
// the register order a leaf-0 vendor text uses (EBX, EDX, ECX).
qelv::CpuidRegs VendorLeaf(uint32_t eax, const char* text12);

}  // namespace qelv_test
