/*
 * Supplies the register values of simulated processors, either parsed from a dump file or packed
 * from a vendor text.
 */
#include "dumps.h"

#include <gtest/gtest.h>

#include "platform/cpuid_dump.h"

namespace qelv_test {

qelv::CpuidTable LoadDump(const std::string& file) {
  qelv::CpuidTable table;
  std::string error;
  const std::string path = std::string(QELV_TEST_DATA) + "/cpuid/" + file;
  if (!qelv::ParseCpuidDumpFile(path, &table, &error)) {
    ADD_FAILURE() << "cannot read " << path << ": " << error;
    return qelv::CpuidTable();
  }
  return table;
}

qelv::CpuidRegs VendorLeaf(uint32_t eax, const char* text12) {
  // The last character is shifted in first, so "Genu" gives 0x756E6547, with 'G' in the low byte.
  auto word = [&](int at) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(text12[at + i]);
    return w;
  };
  return qelv::CpuidRegs{eax, word(0), word(8), word(4)};
}

}  // namespace qelv_test
