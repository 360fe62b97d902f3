// What the SMBIOS report tests share: a host that lends structures to the
// module through SetCTEntryPoint, a capture of the module's log, a fixed
// simulated processor, and item trees as plain values for comparison.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/smbios_table.h"
#include "log_capture.h"
#include "platform/processor.h"
#include "platform/win_types.h"
#include "tree_shape.h"

namespace smbios_test {

using Bytes = std::vector<uint8_t>;

// Item trees as values, from the shared test support.
using qelv_test::Children;
using qelv_test::Item;
using qelv_test::Label;
using qelv_test::Leaf;
using qelv_test::Node;
using qelv_test::ToNode;

// One SMBIOS structure put together in a test: a formatted area of exactly
// `length` bytes, then the string set. A field that would not lie inside
// the formatted area is left out, as in a structure of an older version.
class StructureBuilder {
 public:
  StructureBuilder(uint8_t type, uint8_t length, uint16_t handle);
  StructureBuilder& Byte(int offset, uint8_t v);
  StructureBuilder& Word(int offset, uint16_t v);
  StructureBuilder& Dword(int offset, uint32_t v);
  StructureBuilder& Strings(std::vector<std::string> texts);
  Bytes Build() const;

 private:
  Bytes area_;
  std::vector<std::string> strings_;
};

// The host side of the SMBIOS services.
class Host {
 public:
  virtual ~Host() = default;
  virtual const uint8_t* ByTypeInstance(uint8_t type, int instance) = 0;
  virtual const uint8_t* ByHandle(uint16_t handle) = 0;
  virtual void Version(BYTE* major, BYTE* minor) = 0;
};

// Structures made in the test, in table order. Each lives in a heap block
// of exactly its own size, so that AddressSanitizer sees any read past it.
class FakeHost : public Host {
 public:
  // has_version false: the SMBIOS version entry is not lent at all.
  explicit FakeHost(uint8_t major = 2, uint8_t minor = 4, bool has_version = true)
      : major_(major), minor_(minor), has_version_(has_version) {}
  void Add(const Bytes& structure);
  bool has_version() const { return has_version_; }

  const uint8_t* ByTypeInstance(uint8_t type, int instance) override;
  const uint8_t* ByHandle(uint16_t handle) override;
  void Version(BYTE* major, BYTE* minor) override;

  std::vector<int> instances_asked;
  std::vector<uint16_t> handles_asked;

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t size;
  };
  std::vector<Block> blocks_;
  uint8_t major_, minor_;
  bool has_version_;
};

// A real table, served by the host's validated reader itself.
class TableHost : public Host {
 public:
  explicit TableHost(const qelv::host::SmbiosTable& table) : table_(table) {}
  const uint8_t* ByTypeInstance(uint8_t type, int instance) override {
    return table_.StructByTypeInstance(type, instance);
  }
  const uint8_t* ByHandle(uint16_t handle) override { return table_.StructByHandle(handle); }
  void Version(BYTE* major, BYTE* minor) override { table_.version(major, minor); }

 private:
  const qelv::host::SmbiosTable& table_;
};

// Lends `host`'s services to the module for the life of the object; with a
// null host, the module has no SMBIOS services at all.
class ScopedHost {
 public:
  explicit ScopedHost(Host* host, bool with_version = true);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
};

// Every line the module logs while the object lives.
class LogCapture {
 public:
  const std::vector<std::string>& lines() const;
  // Only the lines of the SMBIOS reports themselves (not those of the
  // naming and CPUID code they call).
  std::vector<std::string> ReportLines() const;

 private:
  qelv_test::ScopedLogCapture capture_;
};

// The processor the tests run on: a Pentium III style signature.
qelv::CpuidTable TestProcessor(unsigned processors = 1);

// What the last child of each socket must be: the "CPU Feature" tree of
// the processor the test installed, and the name of that processor.
Node ExpectedFeatureTree();
std::string ExpectedNameItem();

}  // namespace smbios_test
