// Any bytes as an INI file, read through GetPrivateProfileStringA with
// names and buffer sizes taken from the input: nothing is written past the
// buffer, the answers follow the Win32 size rules, and the value read is
// the one the file's parse holds.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/win_profile.h"

namespace {

const char kGuard = '\x5A';
const char kDefault[] = "dflt";

struct Fixture {
  Fixture() {
    char pattern[] = "/dev/shm/qelv-fuzz-ini-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    file = folder + "/fuzz.ini";
  }
  ~Fixture() {
    unlink(file.c_str());
    rmdir(folder.c_str());
  }
  std::string folder, file;
};

void Write(const std::string& file, const std::string& bytes) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// A call into a buffer of size bytes with guard bytes behind it.
struct Answer {
  DWORD result;
  std::vector<char> bytes;
};

Answer Read(const char* section, const char* key, DWORD size, const std::string& file) {
  Answer a{0, std::vector<char>(size + 16, kGuard)};
  a.result = GetPrivateProfileStringA(section, key, kDefault, a.bytes.data(), size, file.c_str());
  for (size_t i = size; i < a.bytes.size(); ++i) {
    if (a.bytes[i] != kGuard) std::abort();
  }
  return a;
}

// A value: its characters, cut to size - 1, and a NUL after them.
void CheckText(const Answer& a, DWORD size, const std::string& want) {
  const size_t fits = want.size() + 1 <= size ? want.size() : size - 1;
  if (a.result != fits || a.bytes[fits] != '\0' || std::memcmp(a.bytes.data(), want.data(), fits) != 0) std::abort();
}

// A list: names each with its NUL, and a second NUL; size - 2 when cut.
void CheckList(const Answer& a, DWORD size, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list.append(n).push_back('\0');
  if (list.size() + 1 <= size) {
    if (a.result != list.size() || a.bytes[list.size()] != '\0' ||
        std::memcmp(a.bytes.data(), list.data(), list.size()) != 0) {
      std::abort();
    }
    return;
  }
  if (size < 2) {
    if (a.result != 0 || a.bytes[0] != '\0') std::abort();
    return;
  }
  if (a.result != size - 2 || a.bytes[size - 2] != '\0' || a.bytes[size - 1] != '\0' ||
      std::memcmp(a.bytes.data(), list.data(), size - 2) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  FuzzedDataProvider in(data, size);
  static const DWORD kSizes[] = {1, 2, 3, 5, 8, 16, 64, 2048};
  const DWORD buffer = kSizes[in.ConsumeIntegralInRange<size_t>(0, sizeof(kSizes) / sizeof(kSizes[0]) - 1)];
  const std::string section = in.ConsumeRandomLengthString(32);
  const std::string key = in.ConsumeRandomLengthString(32);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  Write(fixture.file, bytes);
  const std::vector<qelv::ini::Section> sections = qelv::ini::Parse(bytes);

  // The value, or the default when the section or key is not there.
  const qelv::ini::Section* found = qelv::ini::FindSection(sections, section.c_str());
  const std::string* value = found != nullptr ? qelv::ini::FindValue(*found, key.c_str()) : nullptr;
  CheckText(Read(section.c_str(), key.c_str(), buffer, fixture.file), buffer, value != nullptr ? *value : kDefault);

  std::vector<std::string> names;
  for (const qelv::ini::Section& s : sections) names.push_back(s.name);
  CheckList(Read(nullptr, nullptr, buffer, fixture.file), buffer, names);

  names.clear();
  if (found != nullptr) {
    for (const qelv::ini::Entry& e : found->entries) names.push_back(e.key);
  }
  CheckList(Read(section.c_str(), nullptr, buffer, fixture.file), buffer, names);
  return 0;
}
