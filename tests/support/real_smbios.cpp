/*
 * Lists the real tables and obtains dmidecode's reading of each as parsed blocks. A dump-bin file
 * goes to the tool as it is; the other forms are first rebuilt in memory, with a new table address
 * and fresh checksums, and written to a temporary file. The tool's text is then split into a
 * version, structures and their top-level fields. A missing tool, a failed start or input that is
 * too short gives an empty result, not a test failure, so callers must check for it.
 */
#include "real_smbios.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qelv_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The count covers empty and idle sockets as well, because it counts structures: the VMware table
// has 4 although three are empty.
const std::vector<RealSmbiosTable> kTables = {
    {"DellPrecisionWorkStation-490.dmp", SmbiosForm::kDumpBin, 2, "2.3, an unpopulated socket"},
    {"IBM-x3950-M2.0.dmidump", SmbiosForm::kDumpBin, 4, "4 sockets, L1 and L3 handles naming no structure"},
    {"LenovoThinkPad-T61p.dmp", SmbiosForm::kDumpBin, 1, "socketed caches"},
    {"Parallels-Virtual-Platform.0.dmidump", SmbiosForm::kDumpBin, 1, "2.3, no cache handles"},
    {"PowerEdge-1800.0.dmidump", SmbiosForm::kDumpBin, 2, "2.3, an unpopulated socket, clocks unknown"},
    {"ProLiant-BL460c-G1.0.dmidump", SmbiosForm::kDumpBin, 2, "unpopulated socket with disabled caches"},
    {"ProLiant-DL385-G1.0.dmidump", SmbiosForm::kDumpBin, 2, "2.3, an idle socket, 32-byte processor structures"},
    {"ProLiant-DL580-G5.0.dmidump", SmbiosForm::kDumpBin, 4, "4 sockets, three idle"},
    {"ProLiant-DL585-G1.0.dmidump", SmbiosForm::kDumpBin, 4, "2.3, 4 sockets, idle ones first"},
    {"ProLiant-DL585-G2.1.dmidump", SmbiosForm::kDumpBin, 4, "4 sockets, external clock unknown"},
    {"VMware-Virtual-Platform.0.dmidump", SmbiosForm::kDumpBin, 4, "2.31 read as 2.3, three empty sockets"},
    {"jcreekmore-dmi.0.bin", SmbiosForm::kDumpBin, 2, "3.2, 27-byte cache structures"},
    {"jcreekmore-dmidecode.bin", SmbiosForm::kDumpBin, 1, "2.7"},
    {"kvm-QEMU.0.dmidump", SmbiosForm::kDumpBin, 1, "clocks unknown"},
    {"libsmbios-PE1300.dat", SmbiosForm::kPhysicalAddress, 2, "2.2, cache speeds"},
    {"libsmbios-PE6450.dat", SmbiosForm::kPhysicalAddress, 4, "2.3, idle and unpopulated sockets"},
    {"libsmbios-latitude_D610.dat", SmbiosForm::kPhysicalAddress, 1, "2.3, cache speed"},
    {"sysfs-pair-precisiont7600", SmbiosForm::kSysfsDir, 2, "2.6 pair, an unpopulated socket"},
    {"sysfs-pair-v3", SmbiosForm::kSysfsDir, 1, "3.0 pair"},
    {"sysfs-pair-v3-short", SmbiosForm::kSysfsDir, 2, "3.0 pair, table shorter than announced"},
};

// Writes the lowest byte first and never grows the buffer, which must already hold at + width
// bytes; 0x20 with width 4 becomes 20 00 00 00.
void Put(Bytes& b, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Makes bytes [from, from + n) sum to 0 by adjusting the byte at `at`.
void FixSum(Bytes& b, size_t from, size_t n, size_t at) {
  // Cleared first so that the old checksum stays out of the sum; if the other bytes add up to
  // 0xF0, this one becomes 0x10.
  b[at] = 0;
  uint8_t sum = 0;
  for (size_t i = from; i < from + n; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b[at] = static_cast<uint8_t>(-sum);
}

}  // namespace

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

const std::vector<RealSmbiosTable>& RealSmbiosTables() { return kTables; }

std::string RealSmbiosPath(const RealSmbiosTable& t) { return std::string(QELV_TEST_DATA) + "/smbios/" + t.name; }

std::string RealSmbiosTestName(const testing::TestParamInfo<RealSmbiosTable>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

void PrintTo(const RealSmbiosTable& t, std::ostream* os) { *os << t.name << " (" << t.note << ")"; }

// The first match wins if a handle occurs twice. The result points into blocks, so it is good only
// while that vector is unchanged.
const DmiBlock* DmiOutput::ByHandle(uint16_t handle) const {
  for (const DmiBlock& b : blocks)
    if (b.handle == handle) return &b;
  return nullptr;
}

std::string DmidecodePath() {
  for (const char* p : {"/usr/sbin/dmidecode", "/sbin/dmidecode", "/usr/bin/dmidecode"})
    if (::access(p, X_OK) == 0) return p;
  return "";
}

DmiOutput RunDmidecode(const std::string& dump_bin) {
  DmiOutput out;
  const std::string program = DmidecodePath();
  if (program.empty()) return out;
  // Its notes on standard error (version fix-ups, fixed lengths) are no
  // part of the decoding.
  const std::string cmd = program + " --from-dump '" + dump_bin + "' 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (f == nullptr) return out;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  ::pclose(f);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned handle, type, length, major, minor;
    char version[16];
    // The text is kept as printed but only two numbers are parsed from it: "SMBIOS 3.0.0 present."
    // gives version 3.0.0, major 3 and minor 0.
    if (line.compare(0, 7, "SMBIOS ") == 0 && line.find(" present.") != std::string::npos &&
        std::sscanf(line.c_str(), "SMBIOS %15s", version) == 1 && std::sscanf(version, "%u.%u", &major, &minor) == 2) {
      out.version = version;
      out.major = static_cast<int>(major);
      out.minor = static_cast<int>(minor);
    } else if (std::sscanf(line.c_str(), "Handle 0x%x, DMI type %u, %u bytes", &handle, &type, &length) == 3) {
      DmiBlock b;
      b.handle = static_cast<uint16_t>(handle);
      b.type = static_cast<int>(type);
      b.length = static_cast<int>(length);
      out.blocks.push_back(b);
    } else if (!out.blocks.empty() && line.size() > 1 && line[0] == '\t' && line[1] != '\t') {
      // One tab marks a field of the latest structure; lines with two tabs are items below a field
      // and are skipped. In "\tType: x" the colon is at 5, so the key is the 4 characters from 1.
      // A repeated key keeps its first value.
      size_t colon = line.find(": ");
      if (colon != std::string::npos)
        out.blocks.back().fields.emplace(line.substr(1, colon - 1), line.substr(colon + 2));
    }
  }
  return out;
}

Bytes DumpBinOf(Bytes ep, const Bytes& table) {
  if (std::memcmp(ep.data(), "_SM3_", 5) == 0) {
    Put(ep, 0x10, 0x20, 8);
    uint32_t announced = ep[0x0C] | (ep[0x0D] << 8) | (ep[0x0E] << 16) | (uint32_t(ep[0x0F]) << 24);
    // Only ever lowered: 0x2000 announced with 0x1800 bytes present becomes 0x1800. This has to
    // precede the checksum, which covers the field.
    if (announced > table.size()) Put(ep, 0x0C, table.size(), 4);
    FixSum(ep, 0, ep[0x06], 0x05);
  } else {
    Put(ep, 0x18, 0x20, 4);
    // The inner checksum comes first because its byte at 0x15 also counts in the outer sum.
    FixSum(ep, 0x10, 0x0F, 0x15);
    FixSum(ep, 0, ep[0x05], 0x04);
  }
  // Pads the shorter entry point so that the table begins at exactly the 0x20 written into it
  // above.
  ep.resize(0x20, 0);
  ep.insert(ep.end(), table.begin(), table.end());
  return ep;
}

DmiOutput DmidecodeOf(const RealSmbiosTable& t) {
  const std::string path = RealSmbiosPath(t);
  if (t.form == SmbiosForm::kDumpBin) return RunDmidecode(path);
  Bytes image;
  if (t.form == SmbiosForm::kSysfsDir) {
    const Bytes ep = ReadBytes(path + "/smbios_entry_point");
    // The eight-byte table address of a 3.x entry point ends at 0x18, so a shorter one could not
    // be rewritten.
    if (ep.size() < 0x18) return DmiOutput();
    image = DumpBinOf(ep, ReadBytes(path + "/DMI"));
  } else {
    // A 2.x entry point of 0x1F bytes, the table from 0x20 on.
    const Bytes file = ReadBytes(path);
    if (file.size() < 0x20) return DmiOutput();
    image = DumpBinOf(Bytes(file.begin(), file.begin() + 0x1F), Bytes(file.begin() + 0x20, file.end()));
  }
  // The process number and table name keep test programs running at the same time from overwriting
  // each other's file.
  const std::string temp = testing::TempDir() + "qelv_dmidecode_" + std::to_string(::getpid()) + "_" + t.name + ".bin";
  WriteBytes(temp, image);
  DmiOutput out = RunDmidecode(temp);
  std::remove(temp.c_str());
  return out;
}

}  // namespace qelv_test
