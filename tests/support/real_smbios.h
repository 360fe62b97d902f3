// The real SMBIOS tables of tests/data/smbios and dmidecode's reading of
// them, the reference both the table reader and the reports are checked
// against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qelv_test {

// How a file holds its table.
enum class SmbiosForm {
  kDumpBin,          // dmidecode --dump-bin: the entry point names 0x20 of the file
  kPhysicalAddress,  // libsmbios: the entry point names a physical address, the table is at 0x20
  kSysfsDir,         // a folder with smbios_entry_point and DMI, as Linux exposes them
};

struct RealSmbiosTable {
  const char* name;  // file or folder under tests/data/smbios
  SmbiosForm form;
  int sockets;       // type 4 structures
  const char* note;  // what is special about the table
};

// All of them, in file name order.
const std::vector<RealSmbiosTable>& RealSmbiosTables();
std::string RealSmbiosPath(const RealSmbiosTable& t);
// The table's name as a test name: other characters than letters and digits as '_'.
std::string RealSmbiosTestName(const testing::TestParamInfo<RealSmbiosTable>& info);
void PrintTo(const RealSmbiosTable& t, std::ostream* os);

// What dmidecode prints of one structure.
struct DmiBlock {
  uint16_t handle = 0;
  int type = 0;
  int length = 0;
  std::map<std::string, std::string> fields;  // top-level "Key: Value" lines
};

struct DmiOutput {
  std::string version;  // as printed: "2.3", "3.0.0"
  int major = 0, minor = 0;
  std::vector<DmiBlock> blocks;  // in table order
  const DmiBlock* ByHandle(uint16_t handle) const;
};

// Where dmidecode is installed; empty when it is not.
std::string DmidecodePath();
// dmidecode --from-dump on a dump-bin file; empty when it cannot be run.
DmiOutput RunDmidecode(const std::string& dump_bin);
// dmidecode reads only dump-bin files: the entry point rewritten to name
// 0x20, then the table (a 3.x maximum size cut to the bytes there are).
std::vector<uint8_t> DumpBinOf(std::vector<uint8_t> entry_point, const std::vector<uint8_t>& table);

// A file's bytes (none when it cannot be read), and a file written whole.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& data);
// dmidecode's reading of a real table, through a temporary dump-bin file
// when the table is held in another form.
DmiOutput DmidecodeOf(const RealSmbiosTable& t);

}  // namespace qelv_test
