/*
 * Connects the module to a test-controlled SMBIOS source through three C-linkage callbacks that
 * forward to the Host in g_host. ScopedHost sets that pointer and registers the callbacks, then
 * undoes both, so it must be alive while the module asks for structures. StructureBuilder lays out
 * raw structures that FakeHost copies and searches. The remaining helpers filter the captured log,
 * describe a fixed processor and ask the module for the feature tree and name that belong to it.
 */
#include "smbios_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cpureport/report.h"
#include "ident/naming.h"
#include "infotree/info_item.h"
#include "module/exports.h"

namespace smbios_test {
namespace {

// Borrowed, not owned: the Host must outlive the ScopedHost that points here.
Host* g_host = nullptr;

}  // namespace
}  // namespace smbios_test

// The host's service entries, with C linkage like the host's own.
extern "C" {
static const void* TestSmbiosStruct(int type, int instance) {
  using smbios_test::g_host;
  return g_host != nullptr ? g_host->ByTypeInstance(static_cast<uint8_t>(type & 0xFF), instance) : nullptr;
}
static const void* TestSmbiosStructByHandle(int handle) {
  using smbios_test::g_host;
  // The mask keeps the low 16 bits, so a handle that arrives sign-extended, such as -1, is looked
  // up as 0xFFFF.
  return g_host != nullptr ? g_host->ByHandle(static_cast<uint16_t>(handle & 0xFFFF)) : nullptr;
}
static int TestSmbiosVersion(BYTE* major, BYTE* minor) {
  using smbios_test::g_host;
  if (g_host != nullptr) g_host->Version(major, minor);
  return 1;
}
}

namespace smbios_test {

// The area starts zeroed, and header bytes are written only as far as length allows, so headers
// shorter than four bytes can be built too. The handle is stored low byte first: 0x0700 becomes 00
// 07.
StructureBuilder::StructureBuilder(uint8_t type, uint8_t length, uint16_t handle) : area_(length, 0) {
  if (length >= 1) area_[0] = type;
  if (length >= 2) area_[1] = length;
  if (length >= 4) {
    area_[2] = static_cast<uint8_t>(handle);
    area_[3] = static_cast<uint8_t>(handle >> 8);
  }
}

// A write outside the formatted area is dropped, so one chain of calls can also build a shortened
// structure. Word and Dword likewise write whole values or nothing.
StructureBuilder& StructureBuilder::Byte(int offset, uint8_t v) {
  if (offset + 1 <= static_cast<int>(area_.size())) area_[offset] = v;
  return *this;
}

StructureBuilder& StructureBuilder::Word(int offset, uint16_t v) {
  if (offset + 2 <= static_cast<int>(area_.size())) {
    area_[offset] = static_cast<uint8_t>(v);
    area_[offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  return *this;
}

StructureBuilder& StructureBuilder::Dword(int offset, uint32_t v) {
  if (offset + 4 <= static_cast<int>(area_.size())) {
    for (int i = 0; i < 4; ++i) area_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  return *this;
}

StructureBuilder& StructureBuilder::Strings(std::vector<std::string> texts) {
  strings_ = std::move(texts);
  return *this;
}

Bytes StructureBuilder::Build() const {
  Bytes out = area_;
  for (const std::string& s : strings_) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  // The string set ends with an additional zero byte: "A", "B" becomes 41 00 42 00 00. Without
  // strings there must still be two zeros.
  if (strings_.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

// Each structure gets its own allocation of exactly its size, so a read past its end leaves the
// block. Pointers handed out stay valid while blocks_ grows, since only the owning pointers move.
void FakeHost::Add(const Bytes& structure) {
  Block b{std::make_unique<uint8_t[]>(structure.size()), structure.size()};
  std::memcpy(b.data.get(), structure.data(), structure.size());
  blocks_.push_back(std::move(b));
}

// The request is recorded before the search, so misses are logged too. instance counts from 0
// among structures of the same type.
const uint8_t* FakeHost::ByTypeInstance(uint8_t type, int instance) {
  instances_asked.push_back(instance);
  int seen = 0;
  for (const Block& b : blocks_) {
    if (b.data[0] != type) continue;
    if (seen++ == instance) return b.data.get();
  }
  return nullptr;
}

const uint8_t* FakeHost::ByHandle(uint16_t handle) {
  handles_asked.push_back(handle);
  for (const Block& b : blocks_) {
    if (b.size >= 4 && (b.data[2] | (b.data[3] << 8)) == handle) return b.data.get();
  }
  return nullptr;
}

void FakeHost::Version(BYTE* major, BYTE* minor) {
  *major = major_;
  *minor = minor_;
}

// Without with_version the version entry is registered as null, which presents a host lacking that
// service.
ScopedHost::ScopedHost(Host* host, bool with_version) {
  g_host = host;
  if (host == nullptr) {
    SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  } else {
    SetCTEntryPoint(&TestSmbiosStruct, &TestSmbiosStructByHandle, with_version ? &TestSmbiosVersion : nullptr, nullptr,
                    nullptr, nullptr);
  }
}

// Clears the entries instead of restoring earlier ones, so two of these must not overlap.
ScopedHost::~ScopedHost() {
  SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_host = nullptr;
}

const std::vector<std::string>& LogCapture::lines() const { return capture_.lines(); }

std::vector<std::string> LogCapture::ReportLines() const {
  static const char* const kPrefixes[] = {
      "QELVCPU:    SMBIOSGetCPUInfo(",
      "QELVCPU:      Get SMBIOS_PROCESSORINFORMATION_TYPE",
      "QELVCPU:    Get Cache Information",
      "QELVCPU:    SMBIOSGetCacheInfo(",
      "QELVCPU:    Exit:SMBIOSGetCacheInfo(",
      "    Invalid Cache Data in SMBIOS",
      "QELVCPU:    EXIT:SMBIOSGetCPUInfo(",
      "QELVCPU:    CPU Information",
      "QELVCPU:    USE SMBIOS...",
  };
  std::vector<std::string> out;
  for (const std::string& line : capture_.lines()) {
    for (const char* p : kPrefixes) {
      // Matches by prefix, since some lines go on with an index or a handle. Capture order is
      // kept, and the break adds a line only once.
      if (line.compare(0, std::strlen(p), p) == 0) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

qelv::CpuidTable TestProcessor(unsigned processors) {
  qelv::CpuidTable t;
  // The values stand in EAX, EBX, ECX, EDX order, while the vendor text is read from EBX, EDX,
  // ECX.
  t.leaves[0] = {2, 0x756E6547, 0x6C65746E, 0x49656E69};  // "GenuineIntel"
  t.leaves[1] = {0x00000673, 0, 0, 0x0383FBFF};
  t.leaves[2] = {0x03020101, 0, 0, 0x0C040843};
  t.clock_mhz = 550;
  t.processors = processors;
  return t;
}

// Taken from the module itself, so comparisons check that a socket carries this same sub-tree, not
// that its contents are right.
Node ExpectedFeatureTree() {
  std::unique_ptr<CInfoItem> core(GetCPUInfoCore(0));
  if (core == nullptr) return Node{};
  return ToNode(core.get());
}

std::string ExpectedNameItem() {
  char maker[256] = {0}, model[256] = {0}, detail[256] = {0};
  // One size is passed for all three buffers, so they must stay equally long. detail is fetched
  // but is not part of the name item.
  GetCPUName(maker, model, detail, sizeof(maker));
  return std::string(maker) + " " + model;
}

}  // namespace smbios_test
