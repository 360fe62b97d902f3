// Feeds arbitrary bytes to the CPUID dump reader: it must never crash, and
// what it answers must be a usable table or an error naming a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cpuid_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  qelv::CpuidTable table;
  std::string error;
  if (qelv::ParseCpuidDump(text, &table, &error)) {
    if (table.processors < 1 || table.probe < qelv::kProbeNoAlignmentCheck || table.probe > qelv::kProbeCpuid)
      std::abort();
    if ((table.probe == qelv::kProbeCpuid) == table.leaves.empty()) std::abort();
    auto cpu = qelv::MakeSimulatedProcessor(table);
    if (table.probe == qelv::kProbeCpuid && !(cpu->Cpuid(table.leaves.begin()->first) == table.leaves.begin()->second))
      std::abort();
  } else {
    size_t digits = 0;
    while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9') ++digits;
    if (digits == 0 || error.compare(digits, 11, ": expected ") != 0) std::abort();
  }
  return 0;
}
