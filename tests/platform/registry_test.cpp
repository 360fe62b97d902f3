/*
 * Exercises one in-process registry from two sides: the Win32 Reg* calls that programs use, and
 * the registry:: functions that load, export and reset it. The fixture clears both environment
 * variables and resets the registry around each test, because all tests share that state. Tests
 * that need a variable or a simulated processor set it up first and then, as a rule, call
 * ResetForTest, so the registry is filled again under the new conditions. Contents usually go in
 * as .reg text or through a handle, and come back as plain strings from Query, ValueList and
 * SubkeyList, so a whole listing can be compared at once.
 */
#include "platform/registry.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/processor.h"
#include "platform/reg_file.h"
#include "platform/win_kernel.h"
#include "platform/win_registry.h"

namespace qelv {
namespace {

// A fresh temporary directory per test, removed afterwards.
class TempDir {
 public:
  // mkdtemp replaces the six X's in place, so the template has to be a writable local array. The
  // result points into that array, and path_ keeps its own copy after the array is gone.
  TempDir() {
    char tmpl[] = "/tmp/qelv-registry-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  // rmdir removes only an empty directory, so every entry is unlinked first. unlink takes files,
  // symbolic links and FIFOs but not directories, so tests should put no subdirectory here. For a
  // link it removes the link itself, not what it points to.
  ~TempDir() {
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
          unlink((path_ + "/" + e->d_name).c_str());
        }
      }
      closedir(d);
    }
    rmdir(path_.c_str());
  }
  // The stream is a temporary, so it is flushed and closed at the end of its statement. The bytes
  // are in the file before the path is returned, and a test can hand that path on at once. An
  // existing file of the same name is replaced.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  // Leaves out every name that begins with a dot, not just the two directory entries. The order is
  // the one readdir gives, so a test that expects several names has to sort them.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      }
      closedir(d);
    }
    return out;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads in binary mode and returns the bytes unchanged. A file that cannot be opened gives an
// empty string, just as an empty file does.
std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The UTF-16LE form of ASCII text, with a byte-order mark.
std::string Utf16Ascii(const std::string& text) {
  // Each character becomes its own byte followed by a zero byte, so "A" is written as 41 00. That
  // is right for ASCII only, where the upper half of the UTF-16 unit is zero.
  std::string out("\xFF\xFE", 2);
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// A key's values as "name=data" (data without its terminating zero), in
// RegEnumValueA's order.
std::vector<std::string> ValueList(HKEY key) {
  // Counts the index up until the registry answers ERROR_NO_MORE_ITEMS. Another error also ends
  // the loop but fails the test, so a short list is never taken for a complete one. The buffers
  // hold 64 bytes each, and the name needs one of them for its terminating zero, so this suits
  // small values only.
  std::vector<std::string> out;
  for (DWORD i = 0;; ++i) {
    char name[64];
    char data[64];
    // Both sizes are in-out arguments: the room offered going in, the length used coming out. They
    // must be set afresh each round, or the second value would be offered only the length of the
    // first.
    DWORD name_size = sizeof name, data_size = sizeof data;
    LONG r = RegEnumValueA(key, i, name, &name_size, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &data_size);
    if (r != ERROR_SUCCESS) {
      EXPECT_EQ(ERROR_NO_MORE_ITEMS, r);
      break;
    }
    std::string text(data, data_size);
    // Drops one zero at most and does so whatever the value's type. A REG_SZ becomes its plain
    // text, but a dword stays raw: 3192 is stored as 78 0C 00 00 and comes out as the three bytes
    // 78 0C 00.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    out.push_back(std::string(name, name_size) + "=" + text);
  }
  return out;
}

// A key's subkeys in RegEnumKeyExA's order.
std::vector<std::string> SubkeyList(HKEY key) {
  // Works like ValueList: it asks for index 0, 1, 2 and so on until ERROR_NO_MORE_ITEMS, and
  // reports any other error as a failure. The names are kept in the order given, since that order
  // is what the tests check.
  std::vector<std::string> out;
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD size = sizeof name;
    LONG r = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) {
      EXPECT_EQ(ERROR_NO_MORE_ITEMS, r);
      break;
    }
    out.push_back(std::string(name, size));
  }
  return out;
}

// Words separated by blanks.
std::vector<std::string> Words(const std::string& text) {
  // An empty text, or one of blanks only, gives an empty vector. The step tables below rely on
  // this: an expected listing of "" means that nothing is left.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Gives each test a registry that holds only what the built-in defaults provide. Variables set in
// the shell that starts the tests must not leak in, so SetUp clears them before it resets.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QELV_REGISTRY");
    unsetenv("QELV_REGISTRY_SAVE");
    registry::ResetForTest();
  }
  // A test's TempDir is a local of the test body and is already removed when this runs. The
  // variables that may still name files in it are therefore cleared before the reset, and the next
  // test starts without them.
  void TearDown() override {
    unsetenv("QELV_REGISTRY");
    unsetenv("QELV_REGISTRY_SAVE");
    registry::ResetForTest();
  }

  void Apply(const std::string& body) {
    std::string error;
    ASSERT_TRUE(registry::ApplyRegText("Windows Registry Editor Version 5.00\n" + body, "test.reg", &error)) << error;
  }

  // The value as RegQueryValueExA gives it, or "" with the error code.
  static std::string Query(HKEY root, const char* path, const char* name, DWORD* type = nullptr,
                           LONG* result = nullptr) {
    // Opens the path, asks for the size without a buffer, then fetches the data into a string of
    // that size. The first call that fails decides the code put in *result. A path of "" reads
    // from the given handle's own key, which is how some tests query a key they already hold.
    HKEY key = nullptr;
    LONG r = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    std::string out;
    if (r == ERROR_SUCCESS) {
      DWORD size = 0;
      r = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
      if (r == ERROR_SUCCESS) {
        out.resize(size);
        r = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(&out[0]), &size);
        out.resize(size);
      }
      RegCloseKey(key);
    }
    // An empty value and a failed query both return an empty string. A caller that has to tell
    // them apart must pass result and look at the code.
    if (result) *result = r;
    return r == ERROR_SUCCESS ? out : std::string();
  }
};

// String data in the registry counts its terminating zero, so expected values need it too:
// "Intel(R)" has 8 characters but 9 bytes. The zero is added as a one-character string because
// appending the literal "\0" would add nothing.
std::string Sz(const std::string& s) { return s + std::string(1, '\0'); }

// --- RegQueryValueExA

TEST_F(RegistryTest, QueryValueFollowsTheWin32SizeRules) {
  // In version 5 text the hex(7) bytes are UTF-16LE. The ten bytes of "m" are the units a, 0, b,
  // 0, 0, so the ANSI query is expected to give five bytes: a, zero, b, zero and the zero that
  // ends the list.
  Apply(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\n"
      "\"GenuineIntel\"=\"Intel(R)\"\n"
      "@=\"default\"\n"
      "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
      "\"d\"=dword:12345678\n");
  HKEY key = nullptr;
  // The path is spelled with other letter cases than the text above, so the whole test also
  // depends on a lookup that ignores case.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\HALDEN\\hlwdata", 0, KEY_READ, &key));
  ASSERT_NE(nullptr, key);

  struct Case {
    const char* name;
    DWORD offered;  // buffer size; ~0u: no buffer, only the size
    LONG want_result;
    DWORD want_type;
    DWORD want_size;
    // An empty string means that the buffer is not compared, which is the case for size-only
    // queries and for those that answer ERROR_MORE_DATA.
    std::string want_data;
  };
  // "Intel(R)" needs 9 bytes: an offer of 9 succeeds, while 8 or 0 answers ERROR_MORE_DATA and
  // still reports 9 as the size needed. A null name and an empty one both mean the key's default
  // value. The dword 12345678 comes back with its lowest byte first, as 78 56 34 12.
  const Case cases[] = {
      {"GenuineIntel", ~0u, ERROR_SUCCESS, REG_SZ, 9, ""},
      {"GenuineIntel", 9, ERROR_SUCCESS, REG_SZ, 9, Sz("Intel(R)")},
      {"genuineintel", 512, ERROR_SUCCESS, REG_SZ, 9, Sz("Intel(R)")},
      {"GenuineIntel", 8, ERROR_MORE_DATA, REG_SZ, 9, ""},
      {"GenuineIntel", 0, ERROR_MORE_DATA, REG_SZ, 9, ""},
      {"", 64, ERROR_SUCCESS, REG_SZ, 8, Sz("default")},
      {nullptr, 64, ERROR_SUCCESS, REG_SZ, 8, Sz("default")},
      {"m", 64, ERROR_SUCCESS, REG_MULTI_SZ, 5, std::string("a\0b\0\0", 5)},
      {"d", 4, ERROR_SUCCESS, REG_DWORD, 4, "\x78\x56\x34\x12"},
      {"d", 3, ERROR_MORE_DATA, REG_DWORD, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    char buffer[512];
    std::memset(buffer, '#', sizeof buffer);
    // A size of 0 occurs in two different cases. With a null buffer it is a question about the
    // size and succeeds; with a real buffer it is an offer of no room and fails with
    // ERROR_MORE_DATA.
    DWORD type = 0xDEAD, size = c.offered == ~0u ? 0 : c.offered;
    // A stale error code is planted so that the check below proves the call stored its own result,
    // including the zero of a success.
    SetLastError(12345);
    LONG r = RegQueryValueExA(key, c.name, nullptr, &type, c.offered == ~0u ? nullptr : reinterpret_cast<BYTE*>(buffer),
                              &size);
    EXPECT_EQ(c.want_result, r);
    EXPECT_EQ(static_cast<DWORD>(c.want_result), GetLastError());
    EXPECT_EQ(c.want_type, type);
    EXPECT_EQ(c.want_size, size);
    if (!c.want_data.empty()) {
      EXPECT_EQ(c.want_data, std::string(buffer, size));
    }
  }

  // A missing value leaves the outputs alone.
  DWORD type = 0xDEAD, size = 77;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "GenuineIntel 6 8 N", nullptr, &type, nullptr, &size));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(0xDEADu, type);
  EXPECT_EQ(77u, size);
  // Only the type, or nothing at all.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "d", nullptr, &type, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "d", nullptr, nullptr, nullptr, nullptr));
  // Data without a size, and a reserved word that is not null.
  BYTE data[8];
  DWORD reserved = 0;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "d", nullptr, nullptr, data, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "d", &reserved, nullptr, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryTest, OpenKeyFindsKeysWithoutRegardToCase) {
  Apply("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\n\"InstallPath\"=\"C:\\\\Qelvane\"\n");
  struct Case {
    HKEY root;
    const char* path;
    LONG want;
  };
  // One trailing backslash is accepted, but a leading or a doubled one makes the path malformed,
  // which is a different error from a key that does not exist. The same path below another root is
  // not found, so the roots do not share keys. The last root is a handle value the registry is
  // expected to refuse.
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Qelvane", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "software\\halden\\QELVANE", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Qelvane\\", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Missing", ERROR_FILE_NOT_FOUND},
      {HKEY_CURRENT_USER, "SOFTWARE\\Halden\\Qelvane", ERROR_FILE_NOT_FOUND},
      {HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Halden", ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\\\Halden", ERROR_BAD_PATHNAME},
      {reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000004u)), "SOFTWARE", ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts as a non-null dummy, so the null check after a failed open shows that the call itself
    // cleared the output.
    HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(1));
    LONG r = RegOpenKeyExA(c.root, c.path, 0, KEY_READ, &key);
    EXPECT_EQ(c.want, r);
    EXPECT_EQ(static_cast<DWORD>(c.want), GetLastError());
    if (r == ERROR_SUCCESS) {
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    } else {
      EXPECT_EQ(nullptr, key);
    }
  }
}

TEST_F(RegistryTest, HandlesOpenBelowHandlesAndCloseOnce) {
  Apply("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\n\"InstallPath\"=\"C:\\\\Qelvane\"\n");
  HKEY software = nullptr, halden = nullptr, same = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(software, "Halden", 0, KEY_READ, &halden));
  // An empty path opens the same key once more under a handle of its own. The handles are then
  // closed one by one, and each close succeeds although the others on the same branch are already
  // gone.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(halden, "", 0, KEY_READ, &same));
  EXPECT_NE(halden, same);
  EXPECT_EQ(Sz("C:\\Qelvane"), Query(same, "Qelvane", "InstallPath"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(software));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(halden));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(same));
  // A closed handle is refused both by a second close and as the parent of an open. A predefined
  // root differs: closing it reports success.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(same));
  HKEY unused;
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExA(same, "Qelvane", 0, KEY_READ, &unused));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr));
}

// --- built-in keys

CpuidRegs Text16(const char* s) {
  // Spreads 16 characters over eax, ebx, ecx and edx, four to a register with the first in the
  // lowest byte: "Inte" becomes 0x65746E49. The detour through unsigned char keeps a byte above
  // 0x7F from being sign-extended over its neighbours. The bits are or-ed in, so the registers
  // have to start at zero.
  CpuidRegs r;
  uint32_t* words[4] = {&r.eax, &r.ebx, &r.ecx, &r.edx};
  for (int i = 0; i < 16; ++i)
    *words[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(s[i])) << (8 * (i % 4));
  return r;
}

// A processor whose vendor text, signature and brand string are given.
CpuidTable Table(const char* vendor, uint32_t signature, const char* brand48, uint32_t max_ext, unsigned count,
                 unsigned mhz) {
  // Builds the CPUID answers a test needs. In leaf 0, eax is the highest basic leaf, and the
  // vendor text goes into ebx, edx, ecx in that order, so "GenuineIntel" splits into "Genu",
  // "ineI" and "ntel". vendor must have at least 12 characters.
  CpuidTable t;
  CpuidRegs l0;
  l0.eax = 0x16;
  auto word = [&](int at) {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(static_cast<unsigned char>(vendor[at + i])) << (8 * i);
    return w;
  };
  l0.ebx = word(0);
  l0.edx = word(4);
  l0.ecx = word(8);
  t.leaves[0] = l0;
  t.leaves[1].eax = signature;
  // The highest extended leaf is set apart from the leaves actually stored. A table can therefore
  // hold brand text in leaves beyond the announced maximum, and a reader that respects the maximum
  // must not use it.
  t.leaves[0x80000000u].eax = max_ext;
  if (brand48) {
    // Each of the three leaves takes 16 bytes of the brand, so brand48 must have 48 readable
    // bytes. A null brand stores no such leaf at all.
    for (int i = 0; i < 3; ++i) t.leaves[0x80000002u + i] = Text16(brand48 + 16 * i);
  }
  t.processors = count;
  t.clock_mhz = mhz;
  return t;
}

// Ends with a backslash so that a processor's number can be appended directly: the first processor
// is key "0".
const char kCp[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\";

TEST_F(RegistryTest, CentralProcessorKeysDescribeTheActiveProcessor) {
  // 48 bytes each, as the processor gives them.
  static const char kIntelBrand[49] = "       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\0";
  // The blanks at the end are part of the expected value: the registry is to keep them, while the
  // blanks in front of the Intel brand are expected to be dropped.
  static const char kAmdBrand[49] = "AMD Ryzen 5 3600 6-Core Processor              ";
  struct Case {
    const char* title;
    CpuidTable table;
    unsigned keys;
    std::string identifier, vendor, name;  // name "-": absent
    DWORD mhz;                             // 0: absent
  };
  // The identifier is worked out from the signature. In 0x000906EA the stepping is A = 10, the
  // family 6, and the model joins extended digit 9 with E to 0x9E = 158. In 0x00870F10 the family
  // is F plus the extended 8, so 23, and the model is 0x71 = 113. The third table holds brand text
  // but announces 0x80000003 as its last extended leaf, so the name is absent; the fourth
  // announces enough leaves but stores no text, so the name is there and empty.
  const Case cases[] = {
      {"Intel with leading blanks", Table("GenuineIntel", 0x000906EA, kIntelBrand, 0x80000008u, 4, 3192), 4,
       "x86 Family 6 Model 158 Stepping 10", "GenuineIntel", "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", 3192},
      {"AMD with trailing blanks", Table("AuthenticAMD", 0x00870F10, kAmdBrand, 0x8000001Fu, 2, 0), 2,
       "x86 Family 23 Model 113 Stepping 0", "AuthenticAMD", kAmdBrand, 0},
      {"no brand string leaves", Table("GenuineIntel", 0x00000686, kIntelBrand, 0x80000003u, 1, 733), 1,
       "x86 Family 6 Model 8 Stepping 6", "GenuineIntel", "-", 733},
      {"Pentium 4 family", Table("GenuineIntel", 0x00000F29, nullptr, 0x80000004u, 1, 2400), 1,
       "x86 Family 15 Model 2 Stepping 9", "GenuineIntel", "", 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScopedProcessor processor(c.table);
    registry::ResetForTest();
    // Goes one number past the last processor on purpose: with 4 processors the keys 0 to 3 must
    // exist and key 4 must not.
    for (unsigned n = 0; n <= c.keys; ++n) {
      std::string path = kCp + std::to_string(n);
      LONG r;
      DWORD type = 0;
      std::string id = Query(HKEY_LOCAL_MACHINE, path.c_str(), "Identifier", &type, &r);
      if (n == c.keys) {
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, r) << "no key " << n;
        continue;
      }
      EXPECT_EQ(Sz(c.identifier), id);
      EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
      EXPECT_EQ(Sz(c.vendor), Query(HKEY_LOCAL_MACHINE, path.c_str(), "VendorIdentifier"));
      std::string name = Query(HKEY_LOCAL_MACHINE, path.c_str(), "ProcessorNameString", &type, &r);
      if (std::string(c.name) == "-") {
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, r);
      } else {
        EXPECT_EQ(Sz(c.name), name);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
      }
      std::string mhz = Query(HKEY_LOCAL_MACHINE, path.c_str(), "~MHz", &type, &r);
      // A clock of 0 stands for one that is not known, and the value is then missing altogether
      // instead of being stored as 0.
      if (c.mhz == 0) {
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, r);
      } else {
        ASSERT_EQ(4u, mhz.size());
        DWORD v;
        std::memcpy(&v, mhz.data(), 4);
        EXPECT_EQ(c.mhz, v);
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
      }
    }
  }
}

TEST_F(RegistryTest, ProcessorsWithoutCpuidHaveOnlyAnIdentifier) {
  // Without CPUID the family follows from which flag the probe could not toggle: no
  // alignment-check flag means a 386, no ID flag means a 486. There is no vendor or brand text to
  // read, so those values must be absent, not empty.
  for (int probe : {kProbeNoAlignmentCheck, kProbeNoIdFlag}) {
    CpuidTable t;
    t.probe = probe;
    ScopedProcessor processor(t);
    registry::ResetForTest();
    std::string path = std::string(kCp) + "0";
    EXPECT_EQ(
        Sz(probe == kProbeNoAlignmentCheck ? "x86 Family 3 Model 0 Stepping 0" : "x86 Family 4 Model 0 Stepping 0"),
        Query(HKEY_LOCAL_MACHINE, path.c_str(), "Identifier"));
    LONG r;
    Query(HKEY_LOCAL_MACHINE, path.c_str(), "VendorIdentifier", nullptr, &r);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, r);
    Query(HKEY_LOCAL_MACHINE, path.c_str(), "ProcessorNameString", nullptr, &r);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, r);
  }
}

// A test that installs its processor after the registry was filled still
// sees that processor, and what was written before stays.
TEST_F(RegistryTest, AnotherProcessorRenewsTheProcessorKeysAndKeepsChanges) {
  std::string path = std::string(kCp) + "0";
  // The first query fills the registry while this processor is active. From here on the test never
  // calls ResetForTest, since a reset would hide whether the processor keys renew by themselves.
  ScopedProcessor first(Table("GenuineIntel", 0x00000686, nullptr, 0, 1, 0));
  EXPECT_EQ(Sz("x86 Family 6 Model 8 Stepping 6"), Query(HKEY_LOCAL_MACHINE, path.c_str(), "Identifier"));
  Apply("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\n\"AuthenticAMD\"=\"AMD\"\n");
  {
    // Nested in a block so that the first processor becomes the active one again at its end. The
    // check after the block shows that the keys follow in that direction too, and the AuthenticAMD
    // value set earlier must still be visible inside it.
    ScopedProcessor second(Table("AuthenticAMD", 0x00000562, nullptr, 0, 1, 0));
    EXPECT_EQ(Sz("x86 Family 5 Model 6 Stepping 2"), Query(HKEY_LOCAL_MACHINE, path.c_str(), "Identifier"));
    EXPECT_EQ(Sz("AuthenticAMD"), Query(HKEY_LOCAL_MACHINE, path.c_str(), "VendorIdentifier"));
    EXPECT_EQ(Sz("AMD"), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\HLWDATA", "AuthenticAMD"));
  }
  EXPECT_EQ(Sz("GenuineIntel"), Query(HKEY_LOCAL_MACHINE, path.c_str(), "VendorIdentifier"));
}

// A simulated processor that counts the looks at its clock.
class ClockCountingProcessor : public Processor {
 public:
  // Passes each call on to a simulated processor built from the table and counts only the calls to
  // NominalClockMhz. The answers are the simulation's own, so a test sees ordinary values and
  // learns in addition whether the clock was asked for.
  explicit ClockCountingProcessor(CpuidTable t) : inner_(MakeSimulatedProcessor(std::move(t))) {}
  int ProbeFlags() override { return inner_->ProbeFlags(); }
  CpuidRegs Cpuid(uint32_t leaf) override { return inner_->Cpuid(leaf); }
  uint64_t ReadTimeStampCounter() override { return inner_->ReadTimeStampCounter(); }
  void RunTimingLoop() override { inner_->RunTimingLoop(); }
  unsigned LogicalProcessorCount() override { return inner_->LogicalProcessorCount(); }
  unsigned NominalClockMhz() override {
    ++clock_looks;
    return inner_->NominalClockMhz();
  }
  // Public so that a test can read it and set it back to zero between two phases.
  int clock_looks = 0;

 private:
  std::unique_ptr<Processor> inner_;
};

// The clock is learnt only for a use that could show it; a key's values
// then stand as if it had been known from the start, changes on top.
TEST_F(RegistryTest, TheClockIsReadOnlyWhenAUseCanShowIt) {
  auto owned = std::make_unique<ClockCountingProcessor>(Table("GenuineIntel", 0x000906EA, nullptr, 0, 1, 3192));
  // The plain pointer is taken before ownership moves into ScopedProcessor. It may be used only
  // while the object named processor lives, which here is the rest of the test.
  ClockCountingProcessor* cpu = owned.get();
  ScopedProcessor processor(std::move(owned));
  registry::ResetForTest();
  const std::string path = std::string(kCp) + "0";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key));
  EXPECT_EQ(Sz("GenuineIntel"), Query(HKEY_LOCAL_MACHINE, path.c_str(), "VendorIdentifier"));
  const char kNote[] = "n";
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Note", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNote), 2));
  // Opening the key, reading another value and even writing a new one must all manage without the
  // clock.
  EXPECT_EQ(0, cpu->clock_looks);

  const std::string mhz = Query(HKEY_LOCAL_MACHINE, path.c_str(), "~mhz");
  // Asks only for more than zero, so the registry is free to look at the clock more than once.
  EXPECT_GT(cpu->clock_looks, 0);
  ASSERT_EQ(4u, mhz.size());
  DWORD v = 0;
  std::memcpy(&v, mhz.data(), 4);
  EXPECT_EQ(3192u, v);
  const std::vector<std::string> values = ValueList(key);
  // The four are the clock, the identifier, the vendor and the note; there is no brand name
  // because the table has none. The clock comes first although it was learnt after the note was
  // written, so a late value must take its fixed place and not the end of the list.
  ASSERT_EQ(4u, values.size());
  // Only the name is compared, because ValueList gives a dword's data as raw bytes.
  EXPECT_EQ("~MHz", values[0].substr(0, 4));
  EXPECT_EQ("Note=n", values[3]);
  RegCloseKey(key);

  // Whatever lists values looks at the clock too.
  registry::ResetForTest();
  // Set to zero after the reset, so the count covers just the open and the listing that follow.
  cpu->clock_looks = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key));
  EXPECT_EQ("~MHz", ValueList(key).at(0).substr(0, 4));
  EXPECT_GT(cpu->clock_looks, 0);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DefaultInstallationKeys) {
  struct Case {
    HKEY root;
    const char* path;
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", "WinNT"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "C:\\Program Files"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
       "C:\\Program Files\\Common Files"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "6.3"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", "19045"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName", "Windows 10 Pro"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "C:\\WINDOWS"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common Documents",
       "C:\\Users\\Public\\Documents"},
      {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal",
       "C:\\Users\\user\\Documents"},
      {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop",
       "C:\\Users\\user\\Desktop"},
      {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
       "C:\\Users\\user\\AppData\\Roaming"},
  };
  for (const Case& c : cases) {
    DWORD type = 0;
    EXPECT_EQ(Sz(c.want), Query(c.root, c.path, c.name, &type)) << c.name;
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type) << c.name;
  }
  DWORD type = 0;
  // An empty REG_MULTI_SZ is not empty data: it still has the single zero that ends the list.
  EXPECT_EQ(std::string(1, '\0'),
            Query(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductSuite", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
}

// --- files named by QELV_REGISTRY

TEST_F(RegistryTest, EnvironmentFilesApplyInOrderOnTopOfTheBuiltIns) {
  TempDir dir;
  std::string first =
      dir.Write("first.reg", Utf16Ascii("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\r\n"
                                        "\"GenuineIntel 6 8 N\"=\"first\"\r\n"
                                        "\"GenuineIntel 6 8 A\"=\"kept\"\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
                                        "\"ProgramFilesDir\"=\"D:\\\\Apps\"\r\n"));
  std::string second = dir.Write("second.reg",
                                 "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\r\n"
                                 "\"GenuineIntel 6 8 N\"=\"second\"\r\n"
                                 "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions]\r\n");
  std::string broken = dir.Write("broken.reg",
                                 "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\r\n"
                                 "\"GenuineIntel 6 8 A\"=\"never\"\r\n\"x\"=dword:zz\r\n");
  std::string missing = dir.path() + "/missing.reg";
  // Colons separate the files. The doubled colon makes an empty entry, which is skipped without an
  // error, so only the broken file and the absent one are reported, in list order. The second file
  // is still applied after the broken one.
  setenv("QELV_REGISTRY", (first + "::" + broken + ":" + second + ":" + missing).c_str(), 1);
  registry::ResetForTest();

  std::vector<std::string> errors = registry::EnvironmentErrors();
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ(broken + ":4: expected hex digits after dword:", errors[0]);
  EXPECT_EQ(missing + ": cannot be read", errors[1]);

  EXPECT_EQ(Sz("second"), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\HLWDATA", "GenuineIntel 6 8 N"));
  EXPECT_EQ(Sz("kept"), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\HLWDATA", "GenuineIntel 6 8 A"));
  EXPECT_EQ(Sz("D:\\Apps"),
            Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"));
  // The first file changed another value of this key, so this shows that a file is merged into a
  // built-in key and does not replace it.
  EXPECT_EQ(Sz("C:\\Program Files\\Common Files"),
            Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir"));
  // A key named with a minus in a file is removed even when it is a built-in one, while its parent
  // stays.
  EXPECT_FALSE(registry::KeyExists(RegRoot::kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions"));
  EXPECT_TRUE(registry::KeyExists(RegRoot::kLocalMachine, "SYSTEM\\CurrentControlSet\\Control"));

  // Forgetting goes back to the built-ins once the variable is gone.
  unsetenv("QELV_REGISTRY");
  registry::ResetForTest();
  EXPECT_TRUE(registry::EnvironmentErrors().empty());
  EXPECT_FALSE(registry::KeyExists(RegRoot::kLocalMachine, "SOFTWARE\\Halden\\HLWDATA"));
}

// A file past the size limit is a file that cannot be read, whether it
// says its size (a sparse file) or not (a device); one at the limit reads.
TEST_F(RegistryTest, EnvironmentFilesPastTheSizeLimitAreNotRead) {
  TempDir dir;
  std::string at_limit = dir.Write("at-limit.reg", "");
  {
    std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Big]\n\"v\"=\"1\"\n;";
    // Pads a comment line to one byte below the limit, and the newline brings the file to exactly
    // the limit. The text stays valid .reg text, so a refusal could only come from its size.
    text.resize(registry::kMaxRegFileBytes - 1, 'x');
    text += "\n";
    std::ofstream(at_limit, std::ios::binary) << text;
  }
  std::string sparse = dir.Write("sparse.reg", "REGEDIT4\n");
  // Extending the file with truncate leaves a hole, so it reports one byte more than the limit
  // without that much data being written.
  ASSERT_EQ(0, truncate(sparse.c_str(), static_cast<off_t>(registry::kMaxRegFileBytes) + 1));

  struct Case {
    std::string file;
    bool reads;
  };
  // /dev/zero reports no useful size and never ends, so a check of the reported size is not
  // enough: the reader has to stop by counting the bytes it gets.
  const Case cases[] = {{at_limit, true}, {sparse, false}, {"/dev/zero", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    setenv("QELV_REGISTRY", c.file.c_str(), 1);
    registry::ResetForTest();
    std::vector<std::string> want;
    if (!c.reads) want.push_back(c.file + ": cannot be read");
    EXPECT_EQ(want, registry::EnvironmentErrors());
    EXPECT_EQ(c.reads, registry::KeyExists(RegRoot::kCurrentUser, "Big"));
    std::string error;
    // The same limit and the same message must hold when the file is applied directly, not only
    // when the variable names it.
    EXPECT_EQ(c.reads, registry::ApplyRegFile(c.file, &error));
    EXPECT_EQ(c.reads ? "" : c.file + ": cannot be read", error);
  }
}

// A Japanese text in a version 5 file comes back in CP932, and a key with
// a Japanese name opens by its CP932 name.
TEST_F(RegistryTest, JapaneseTextsComeBackAsCp932) {
  // 日本語 = U+65E5 U+672C U+8A9E; ソフト = U+30BD U+30D5 U+30C8.
  std::string file("\xFF\xFE", 2);
  auto put = [&](const std::string& ascii) {
    for (char c : ascii) file += std::string(1, c) + std::string(1, '\0');
  };
  put("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\");
  // The units are stored with the low byte first, so U+30BD is written as BD 30.
  file += std::string("\xBD\x30\xD5\x30\xC8\x30", 6);
  put("]\r\n\"GenuineIntel 6 8 N\"=\"");
  file += std::string("\xE5\x65\x2C\x67\x9E\x8A", 6);
  put("\"\r\n");
  std::string error;
  ASSERT_TRUE(registry::ApplyRegText(file, "ja.reg", &error)) << error;

  // ソフト in CP932 is 83 5C 83 74 83 67: its first trail byte is a backslash.
  std::string key = "SOFTWARE\\\x83\x5C\x83\x74\x83\x67";
  DWORD type = 0;
  // The explicit length of 7 takes in the terminating zero: three characters of two bytes each,
  // and the zero that string data carries.
  EXPECT_EQ(std::string("\x93\xFA\x96\x7B\x8C\xEA\0", 7),
            Query(HKEY_LOCAL_MACHINE, key.c_str(), "GenuineIntel 6 8 N", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

  // Enumeration gives the CP932 name back.
  HKEY software;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software));
  // The built-in keys below SOFTWARE are listed as well, so the loop searches for the name and
  // assumes nothing about its position.
  bool found = false;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(software, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    found = found || std::string(name, size) == "\x83\x5C\x83\x74\x83\x67";
  }
  EXPECT_TRUE(found);
  RegCloseKey(software);
}

// --- the write side

TEST_F(RegistryTest, CreateSetEnumerateAndDelete) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Neither Test nor Inner exists yet: one call creates the missing levels of the path. The
  // disposition speaks of the last key, and the second call, in other letter cases, must find it
  // and not make a twin.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Inner", 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  HKEY again = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\test\\inner", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &again, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
  RegCloseKey(again);

  const BYTE text[] = "hello";
  DWORD dword = 42;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Text", 0, REG_SZ, text, sizeof text));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4));
  // A null name sets the default value, and null data is accepted as long as the size is 0. With a
  // size of 4, as tried a few lines below, it is refused with ERROR_NOACCESS.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, nullptr, 0, REG_BINARY, nullptr, 0));
  // Setting again with other letters keeps the name and the place.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "TEXT", 0, REG_SZ, reinterpret_cast<const BYTE*>("bye"), 4));
  EXPECT_EQ(ERROR_NOACCESS, RegSetValueExA(key, "x", 0, REG_BINARY, nullptr, 4));
  std::string deep = "Deep";
  // Makes a path of 601 levels, which must be refused as a whole with ERROR_INVALID_PARAMETER.
  for (int i = 0; i < 600; ++i) deep += "\\k";
  HKEY unused;
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegCreateKeyExA(key, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &unused, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExA(key, "two\nlines", 0, REG_SZ, text, sizeof text));

  struct Want {
    std::string name;
    DWORD type;
    std::string data;
  };
  const Want want[] = {
      {"Text", REG_SZ, Sz("bye")}, {"Number", REG_DWORD, std::string("\x2a\0\0\0", 4)}, {"", REG_BINARY, ""}};
  for (DWORD i = 0; i < 3; ++i) {
    char name[16];
    BYTE data[16];
    DWORD name_size = sizeof name, data_size = sizeof data, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(key, i, name, &name_size, nullptr, &type, data, &data_size));
    EXPECT_EQ(want[i].name, std::string(name, name_size));
    // The reported length leaves out the terminating zero, but the zero must still be in the
    // buffer.
    EXPECT_EQ('\0', name[name_size]);
    EXPECT_EQ(want[i].type, type);
    EXPECT_EQ(want[i].data, std::string(reinterpret_cast<char*>(data), data_size));
  }
  char name[16];
  BYTE data[2];
  // "Text" needs 5 bytes with its zero, so a buffer of 4 is one too small. The second call has
  // room for the name but only 2 bytes for the data, and must report the 4 bytes that "bye" and
  // its zero take.
  DWORD name_size = 4, data_size = sizeof data;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr));
  name_size = sizeof name;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, data, &data_size));
  EXPECT_EQ(4u, data_size);
  name_size = sizeof name;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueA(key, 3, name, &name_size, nullptr, nullptr, nullptr, nullptr));

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "number"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "number"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, ""));
  RegCloseKey(key);

  // Subkeys come in sorted order, whatever the order of creation.
  HKEY test;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_ALL_ACCESS, &test));
  for (const char* sub : {"zeta", "Alpha", "mid"}) {
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(test, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
  }
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char sub[8];
    DWORD size = sizeof sub;
    FILETIME written{0, 0};
    LONG r = RegEnumKeyExA(test, i, sub, &size, nullptr, nullptr, nullptr, &written);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, r);
    EXPECT_NE(0u, written.dwHighDateTime);
    names.push_back(std::string(sub, size));
  }
  EXPECT_EQ((std::vector<std::string>{"Alpha", "Inner", "mid", "zeta"}), names);
  // "Alpha" fills all five bytes and leaves no room for the zero. Unlike the data size of a value,
  // the size is left as it was passed, so a caller does not learn here how much is needed.
  char small[5];
  DWORD small_size = sizeof small;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(test, 0, small, &small_size, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(5u, small_size);

  // Only a key without subkeys can be deleted; a handle to it then fails.
  HKEY inner;
  // This handle is opened before the key is deleted. It stays a known handle afterwards, so
  // queries answer ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE, and it still has to be closed.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(test, "Inner", 0, KEY_ALL_ACCESS, &inner));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Test"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(test, "INNER"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(test, "Inner"));
  DWORD size = 0;
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExA(inner, "Text", nullptr, nullptr, nullptr, &size));
  // An empty path names the root itself, which cannot be deleted.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CURRENT_USER, ""));
  RegCloseKey(inner);
  RegCloseKey(test);
}

// Each step's changes ("+name" sets the value to its name as written,
// "-name" deletes it), then the whole list as RegEnumValueA gives it and
// every listed value as RegQueryValueExA finds it.
TEST_F(RegistryTest, ValuesKeepTheirOrderThroughChanges) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Order", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  struct Step {
    const char* changes;
    const char* want;
  };
  // Setting "A2" over "a2" changes the data but neither the stored name nor its place, so the
  // listing shows a2=A2. Deleting a7 and then setting "A7" is different: the old entry is gone, so
  // the new spelling goes to the end.
  const Step steps[] = {
      {"+a0 +a1 +a2 +a3 +a4 +a5 +a6 +a7 +a8 +a9", "a0=a0 a1=a1 a2=a2 a3=a3 a4=a4 a5=a5 a6=a6 a7=a7 a8=a8 a9=a9"},
      {"-a1", "a0=a0 a2=a2 a3=a3 a4=a4 a5=a5 a6=a6 a7=a7 a8=a8 a9=a9"},
      // Another spelling of a name keeps the first one and the place.
      {"-A3 +A2", "a0=a0 a2=A2 a4=a4 a5=a5 a6=a6 a7=a7 a8=a8 a9=a9"},
      {"-a9", "a0=a0 a2=A2 a4=a4 a5=a5 a6=a6 a7=a7 a8=a8"},
      {"+b -a8", "a0=a0 a2=A2 a4=a4 a5=a5 a6=a6 a7=a7 b=b"},
      // More gone than left, with nothing read in between.
      {"-a0 -a4 -a6 -a5", "a2=A2 a7=a7 b=b"},
      // A name that comes back comes back last, as now written.
      {"+a1 -a7 +A7", "a2=A2 b=b a1=a1 A7=A7"},
      {"-b -a1 -A7 -a2", ""},
      {"+x", "x=x"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.changes);
    for (const std::string& change : Words(step.changes)) {
      std::string name = change.substr(1);
      if (change[0] == '+') {
        // The name serves as its own data, so a listing shows which spelling was written last. The
        // size is one more than the name's length to take in the terminating zero.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(name.c_str()), name.size() + 1));
      } else {
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, name.c_str()));
      }
    }
    // The list is read only after all changes of a step, so several deletions can pile up before
    // anything looks at the key.
    std::vector<std::string> list = ValueList(key);
    EXPECT_EQ(Words(step.want), list);
    for (const std::string& entry : list) {
      std::string name = entry.substr(0, entry.find('='));
      // Looks each listed value up by its name as well. Listing and lookup are separate calls, and
      // after deletions they could disagree about which entry a name belongs to.
      EXPECT_EQ(Sz(entry.substr(name.size() + 1)), Query(key, "", name.c_str())) << name;
    }
  }
  RegCloseKey(key);
}

// Subkeys list sorted whatever the order of creation, and each change
// shows in the next listing.
TEST_F(RegistryTest, SubkeysListSortedThroughChanges) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Sorted", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  struct Step {
    const char* changes;  // "+name" creates, "-name" deletes
    const char* want;
  };
  // clang-format off
  const Step steps[] = {
      {"+zeta +Alpha +mid", "Alpha mid zeta"},
      {"+BETA", "Alpha BETA mid zeta"},
      {"-MID", "Alpha BETA zeta"},
      {"+mid2 +a +ALPHA", "a Alpha BETA mid2 zeta"},
      {"-a -alpha -BETA -mid2 -zeta", ""},
      {"+only", "only"},
  };
  // clang-format on
  for (const Step& step : steps) {
    SCOPED_TRACE(step.changes);
    for (const std::string& change : Words(step.changes)) {
      std::string name = change.substr(1);
      if (change[0] == '+') {
        HKEY sub;
        // Creating a key that already exists just opens it, so "+ALPHA" in the fourth step adds no
        // entry and leaves the spelling Alpha.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
        RegCloseKey(sub);
      } else {
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key, name.c_str()));
      }
    }
    // The order ignores letter case: "a" comes before "Alpha" and "BETA" before "mid2", whereas an
    // order by bytes would put the capital letters first.
    EXPECT_EQ(Words(step.want), SubkeyList(key));
  }
  // A key a file removes leaves its parent's listing too.
  Apply("[-HKEY_CURRENT_USER\\Software\\Sorted\\Only]\n[HKEY_CURRENT_USER\\Software\\Sorted\\New]\n");
  // The handle was opened before the file text was applied, and it must show the new state. The
  // file also removes "Only" where the key was created as "only".
  EXPECT_EQ(std::vector<std::string>{"New"}, SubkeyList(key));
  RegCloseKey(key);
}

// Thousands of values in one key and of subkeys, then a third of the values
// deleted by a file: what is left lists in order and each value is found
// by another spelling of its name.
TEST_F(RegistryTest, LargeKeysListAndFindEveryEntry) {
  constexpr int kCount = 3000;
  std::string text = "[HKEY_CURRENT_USER\\Software\\Large]\n";
  for (int i = 0; i < kCount; ++i) text += "\"Value" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\n";
  // The subkeys are created from the highest number down, so their order of creation gives no help
  // towards the sorted listing.
  for (int i = kCount - 1; i >= 0; --i) text += "[HKEY_CURRENT_USER\\Software\\Large\\Key" + std::to_string(i) + "]\n";
  Apply(text);
  std::string deletions = "[HKEY_CURRENT_USER\\Software\\Large]\n";
  // Deletes the values 0, 3, 6 and so on, 1000 of the 3000, so the gaps are spread through the
  // whole list.
  for (int i = 0; i < kCount; i += 3) deletions += "\"Value" + std::to_string(i) + "\"=-\n";
  Apply(deletions);

  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Large", 0, KEY_READ, &key));
  std::vector<std::string> want_values, want_keys;
  for (int i = 0; i < kCount; ++i) {
    if (i % 3 != 0) want_values.push_back("Value" + std::to_string(i) + "=" + std::to_string(i));
    want_keys.push_back("Key" + std::to_string(i));
  }
  // Sorts as text, so Key10 comes before Key2. The names differ only in their digits, so plain
  // byte order agrees with the registry's order that ignores case.
  std::sort(want_keys.begin(), want_keys.end());
  EXPECT_EQ(want_values, ValueList(key));
  EXPECT_EQ(want_keys, SubkeyList(key));
  for (int i = 0; i < kCount; ++i) {
    std::string name = "VALUE" + std::to_string(i);
    LONG r = ERROR_SUCCESS;
    std::string data = Query(key, "", name.c_str(), nullptr, &r);
    if (i % 3 == 0) {
      ASSERT_EQ(ERROR_FILE_NOT_FOUND, r) << name;
    } else {
      ASSERT_EQ(Sz(std::to_string(i)), data) << name;
    }
  }
  RegCloseKey(key);
}

TEST_F(RegistryTest, ChangesPersistToTheSaveFile) {
  TempDir dir;
  std::string save = dir.path() + "/saved.reg";
  setenv("QELV_REGISTRY_SAVE", save.c_str(), 1);
  registry::ResetForTest();
  // Makes the registry load its contents, so the next check shows that filling it and reading from
  // it write no file.
  EXPECT_TRUE(registry::KeyExists(RegRoot::kLocalMachine, "SOFTWARE"));
  EXPECT_TRUE(dir.Names().empty()) << "nothing is written before a change";

  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Qelvane", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const char path[] = "C:\\\x83\x5C\x83\x74\x83\x67";  // C:\ソフト
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path));
  // The literal spells out the zero after each string, and the compiler's own zero at the end
  // closes the list: sizeof gives 9 bytes.
  const char multi[] = "one\0two\0";
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(key, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi));
  RegCloseKey(key);
  EXPECT_EQ("", registry::LastSaveError());

  EXPECT_EQ(std::vector<std::string>{"saved.reg"}, dir.Names()) << "no temporary file is left";
  std::string bytes = ReadFile(save);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(std::string("\xFF\xFE", 2), bytes.substr(0, 2));
  // The file must hold exactly the bytes the export function makes, the byte-order mark included.
  EXPECT_EQ(registry::ExportRegText(false), bytes);
  std::vector<RegOp> ops;
  std::string error;
  ASSERT_TRUE(ParseRegFile(bytes, save, &ops, &error)) << error;
  for (const RegOp& op : ops) {
    ASSERT_FALSE(op.root == RegRoot::kLocalMachine && !op.path.empty() && op.path[0] == "HARDWARE")
        << "the hardware keys are rebuilt at every start, never saved";
  }

  // The next run reads the file back.
  unsetenv("QELV_REGISTRY_SAVE");
  // From here the saved file serves as input and saving is switched off, so what is read back can
  // only come from that file. The processor key checked at the end is not in it and must be built
  // anew.
  setenv("QELV_REGISTRY", save.c_str(), 1);
  registry::ResetForTest();
  EXPECT_TRUE(registry::EnvironmentErrors().empty());
  DWORD type = 0;
  EXPECT_EQ(std::string(path, sizeof path),
            Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Qelvane", "InstallPath", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(std::string(multi, sizeof multi), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Qelvane", "List", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
  EXPECT_TRUE(registry::KeyExists(RegRoot::kLocalMachine, std::string(kCp) + "0"));
}

TEST_F(RegistryTest, SaveProblemsAreKept) {
  setenv("QELV_REGISTRY_SAVE", "/nonexistent-directory/saved.reg", 1);
  registry::ResetForTest();
  std::string error;
  // Applying the text succeeds although saving it fails. This function's result speaks of the text
  // alone, and the failed save is found through LastSaveError, whose message has the path in front
  // of the reason.
  ASSERT_TRUE(registry::ApplyRegText("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "a.reg", &error)) << error;
  EXPECT_NE(std::string::npos, registry::LastSaveError().find("/nonexistent-directory/saved.reg: "));
  EXPECT_TRUE(registry::KeyExists(RegRoot::kCurrentUser, "A")) << "the change itself holds";
}

// The save file follows the rules of any output file: a symlink stays a
// link (its target is replaced beside it), a FIFO is written through, a
// file keeps its mode, and no temporary file is left.
TEST_F(RegistryTest, SaveFileIsWrittenLikeAnyOutput) {
  TempDir dir;
  std::string target = dir.Write("target.reg", "old");
  ASSERT_EQ(0, chmod(target.c_str(), 0640));
  std::string link = dir.path() + "/link.reg";
  // The target is given relative to the link's own folder. A writer that replaced the link, or
  // resolved the name against the current directory, would leave target.reg with its old text.
  ASSERT_EQ(0, symlink("target.reg", link.c_str()));
  std::string fifo = dir.path() + "/fifo.reg";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  for (const std::string& save : {link, fifo}) {
    SCOPED_TRACE(save);
    setenv("QELV_REGISTRY_SAVE", save.c_str(), 1);
    registry::ResetForTest();
    std::string got;
    // A FIFO's reader must be there before the writer opens it.
    std::thread reader([&] {
      // The thread runs in both rounds but reads only for the FIFO; for the link it ends at once.
      // Opening a FIFO blocks until the other side opens it too, so reading and writing cannot
      // share one thread.
      if (save == fifo) got = slurp(fifo);
    });
    std::string error;
    EXPECT_TRUE(registry::ApplyRegText("REGEDIT4\n[HKEY_CURRENT_USER\\Saved]\n\"v\"=\"1\"\n", "a.reg", &error)) << error;
    EXPECT_EQ("", registry::LastSaveError());
    // The reader finishes when the writer closes the FIFO. got is filled by that thread, so it may
    // be looked at only after the join.
    reader.join();
    std::vector<RegOp> ops;
    ASSERT_TRUE(ParseRegFile(save == fifo ? got : slurp(target), "saved.reg", &ops, &error)) << error;
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const RegOp& op) { return op.name == "v"; }));
  }
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it and report the target.
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(0, lstat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(0, stat(target.c_str(), &st));
  // The mask keeps the permission bits and drops the file type, so the comparison is with the mode
  // set by chmod at the start.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  std::vector<std::string> names;  // temporary files begin with a dot
  if (DIR* d = opendir(dir.path().c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "fifo.reg", "link.reg", "target.reg"}));
}

// Every writer answers ERROR_REGISTRY_IO_FAILED when its change cannot be
// saved, keeping the change in memory; with a save file that can be
// written it succeeds and the file holds the change.
TEST_F(RegistryTest, WritersReportChangesThatCannotBeSaved) {
  TempDir dir;
  std::string blocker = dir.Write("file", "");
  // A path that goes through a regular file cannot be created by any user. Taking away write
  // permission would not stop a test that runs as root.
  const std::string unwritable = blocker + "/saved.reg";  // below a regular file
  const std::string writable = dir.path() + "/saved.reg";
  const char* setup =
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Save]\n\"old\"=\"1\"\n[HKEY_CURRENT_USER\\Software\\Save\\Leaf]\n";

  struct Case {
    const char* writer;
    // Plain function pointers are enough because the lambdas capture nothing. done is kept apart
    // from write since it runs twice: right after the change, and again after a reload from the
    // save file.
    LONG (*write)(HKEY save);
    bool (*done)();  // whether the registry holds the change
    LONG want_unwritable;
  };
  const Case cases[] = {
      {"RegCreateKeyExA, new key",
       [](HKEY save) {
         // Starts as a non-null dummy, to show that a failed save also clears the output handle
         // although the key now exists in memory.
         HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(1));
         LONG r = RegCreateKeyExA(save, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
         if (r == ERROR_SUCCESS) {
           RegCloseKey(key);
         } else {
           EXPECT_EQ(nullptr, key);
         }
         return r;
       },
       [] { return registry::KeyExists(RegRoot::kCurrentUser, "Software\\Save\\New"); }, ERROR_REGISTRY_IO_FAILED},
      {"RegCreateKeyExA, existing key",
       [](HKEY save) {
         // Opening a key that exists changes nothing, so nothing has to be saved and the call
         // succeeds even when the save file cannot be written.
         HKEY key;
         LONG r = RegCreateKeyExA(save, "Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
         if (r == ERROR_SUCCESS) RegCloseKey(key);
         return r;
       },
       [] { return registry::KeyExists(RegRoot::kCurrentUser, "Software\\Save\\Leaf"); }, ERROR_SUCCESS},
      {"RegSetValueExA",
       [](HKEY save) { return RegSetValueExA(save, "new", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2); },
       [] { return registry::GetValue(RegRoot::kCurrentUser, "Software\\Save", "new", nullptr, nullptr); },
       ERROR_REGISTRY_IO_FAILED},
      {"RegDeleteValueA", [](HKEY save) { return RegDeleteValueA(save, "old"); },
       [] { return !registry::GetValue(RegRoot::kCurrentUser, "Software\\Save", "old", nullptr, nullptr); },
       ERROR_REGISTRY_IO_FAILED},
      {"RegDeleteKeyA", [](HKEY save) { return RegDeleteKeyA(save, "Leaf"); },
       [] { return !registry::KeyExists(RegRoot::kCurrentUser, "Software\\Save\\Leaf"); }, ERROR_REGISTRY_IO_FAILED},
  };
  for (const Case& c : cases) {
    for (const std::string& target : {unwritable, writable}) {
      SCOPED_TRACE(std::string(c.writer) + " saving to " + target);
      // Removes the file left by the case before, so the reload below can find only what this case
      // saved.
      unlink(writable.c_str());
      unsetenv("QELV_REGISTRY");
      setenv("QELV_REGISTRY_SAVE", target.c_str(), 1);
      registry::ResetForTest();
      std::string error;
      // Applying the setup text also tries to save it. With the unwritable target that save fails,
      // but the text still holds in memory and the call returns true, so both rounds start alike.
      ASSERT_TRUE(registry::ApplyRegText(setup, "setup.reg", &error)) << error;
      HKEY save;
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Save", 0, KEY_ALL_ACCESS, &save));

      LONG want = target == writable ? ERROR_SUCCESS : c.want_unwritable;
      SetLastError(12345);
      EXPECT_EQ(want, c.write(save));
      EXPECT_EQ(static_cast<DWORD>(want), GetLastError());
      RegCloseKey(save);
      EXPECT_TRUE(c.done()) << "the change holds in memory";
      // When nothing could be saved there is no file to reload, and the check in memory is all
      // that applies.
      if (target == unwritable) continue;

      // The next run reads the change back from the save file.
      unsetenv("QELV_REGISTRY_SAVE");
      setenv("QELV_REGISTRY", writable.c_str(), 1);
      registry::ResetForTest();
      EXPECT_TRUE(registry::EnvironmentErrors().empty());
      EXPECT_TRUE(c.done()) << "the save file holds the change";
    }
  }
}

TEST_F(RegistryTest, ThreadsShareOneRegistry) {
  constexpr int kThreads = 8, kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string sub = "Software\\Threads\\T" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        HKEY key;
        // All threads create their keys below the same parent, so the first rounds compete to
        // create Software\Threads. A thread that fails here stops early, and the final check sees
        // a missing or an outdated number.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
          return;
        }
        DWORD v = static_cast<DWORD>(i);
        RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        DWORD back = 0, size = 4;
        RegQueryValueExA(key, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size);
        RegCloseKey(key);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    std::string sub = "Software\\Threads\\T" + std::to_string(t);
    std::string data = Query(HKEY_CURRENT_USER, sub.c_str(), "n");
    ASSERT_EQ(4u, data.size());
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    // Each thread writes 0 to 199 to a key of its own, so 199 must stand there at the end however
    // the threads interleave.
    EXPECT_EQ(static_cast<DWORD>(kRounds - 1), v);
  }
}

// A handle has the rights it was opened with: what it lacks the right
// for is refused, and the predefined roots may do everything.
TEST_F(RegistryTest, HandlesHaveTheRightsTheyWereOpenedWith) {
  Apply("[HKEY_CURRENT_USER\\Software\\Rights]\n\"v\"=\"x\"\n[HKEY_CURRENT_USER\\Software\\Rights\\Sub]\n");
  const BYTE data[] = "y";
  struct Case {
    REGSAM access;
    // One expected answer for each operation, in the order the loop tries them. erase is deleting
    // a value and info is RegQueryInfoKeyA.
    LONG query, enum_value, enum_key, set, erase, create_new, open_existing, info;
  };
  const LONG ok = ERROR_SUCCESS, no = ERROR_ACCESS_DENIED;
  // Reading values, listing them and asking for key information hang on KEY_QUERY_VALUE; setting
  // and deleting values on KEY_SET_VALUE; listing and creating subkeys on a right each. The
  // generic rights behave like KEY_READ and KEY_WRITE. An access of 0 still opens the key, and an
  // existing subkey can be opened through it.
  const Case cases[] = {
      {KEY_READ, ok, ok, ok, no, no, no, ok, ok},
      {KEY_WRITE, no, no, no, ok, ok, ok, ok, no},
      {KEY_ALL_ACCESS, ok, ok, ok, ok, ok, ok, ok, ok},
      {KEY_QUERY_VALUE, ok, ok, no, no, no, no, ok, ok},
      {KEY_ENUMERATE_SUB_KEYS, no, no, ok, no, no, no, ok, no},
      {KEY_SET_VALUE, no, no, no, ok, ok, no, ok, no},
      {KEY_CREATE_SUB_KEY, no, no, no, no, no, ok, ok, no},
      {0, no, no, no, no, no, no, ok, no},
      {GENERIC_READ, ok, ok, ok, no, no, no, ok, ok},
      {GENERIC_WRITE, no, no, no, ok, ok, ok, ok, no},
      {MAXIMUM_ALLOWED, ok, ok, ok, ok, ok, ok, ok, ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, c.access, &key));
    DWORD size = 0;
    EXPECT_EQ(c.query, RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size));
    char name[16];
    DWORD name_size = sizeof name;
    EXPECT_EQ(c.enum_value, RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr));
    name_size = sizeof name;
    EXPECT_EQ(c.enum_key, RegEnumKeyExA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr));
    // Setting comes before deleting, so where both are allowed the delete finds the value. Where
    // both are refused the answer must be ERROR_ACCESS_DENIED and not that the value does not
    // exist: the right is checked first.
    const LONG set = RegSetValueExA(key, "w", 0, REG_SZ, data, sizeof data);
    EXPECT_EQ(c.set, set);
    EXPECT_EQ(static_cast<DWORD>(set), GetLastError());
    EXPECT_EQ(c.erase, RegDeleteValueA(key, "w"));
    HKEY sub = nullptr;
    DWORD disposition = 0;
    const LONG created = RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, &disposition);
    EXPECT_EQ(c.create_new, created);
    if (created == ERROR_SUCCESS) {
      EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
      RegCloseKey(sub);
      // The key has to go again in the same round, or the next handle with the right to create
      // would only open it and the disposition would differ.
      EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key, "New")) << "deleting needs no right on the parent";
    }
    EXPECT_EQ(c.open_existing, RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    RegCloseKey(sub);
    DWORD values = 0;
    EXPECT_EQ(c.info,
              RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr));
    RegCloseKey(key);
  }
  // The roots themselves have every right.
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(HKEY_CURRENT_USER, "root value", 0, REG_SZ, data, sizeof data));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(HKEY_CURRENT_USER, "root value"));
}

TEST_F(RegistryTest, QueryInfoKeySizesTheEnumerations) {
  const std::string long_name(300, 'n');
  const std::string big(5000, 'd');
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Info", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, long_name.c_str(), 0, REG_BINARY,
                                          reinterpret_cast<const BYTE*>(big.data()), static_cast<DWORD>(big.size())));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "short", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2));
  // A name of double-byte characters counts its bytes: what an ANSI buffer needs.
  const char jp[] = "\x83\x65\x83\x58\x83\x67\x83\x4C\x81\x5B";  // テストキー
  // The second name has five characters but ten bytes in the ANSI code page, which makes it the
  // longest of the three by bytes.
  for (const char* sub : {"a", jp, "abc"}) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
  }
  char class_name[4] = "zz";
  DWORD class_size = sizeof class_name, subkeys = 0, max_subkey = 0, max_class = 9, values = 0, max_value_name = 0,
        max_value = 0, security = 9;
  FILETIME written{0, 0};
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key, class_name, &class_size, nullptr, &subkeys, &max_subkey, &max_class,
                                            &values, &max_value_name, &max_value, &security, &written));
  EXPECT_STREQ("", class_name);
  EXPECT_EQ(0u, class_size);
  EXPECT_EQ(3u, subkeys);
  EXPECT_EQ(10u, max_subkey);
  EXPECT_EQ(0u, max_class);
  EXPECT_EQ(2u, values);
  // Name lengths leave out the terminating zero, so the name buffers below get one byte more. The
  // data size already counts everything stored, so the data buffer needs no extra.
  EXPECT_EQ(300u, max_value_name);
  EXPECT_EQ(5000u, max_value);
  EXPECT_NE(0u, written.dwHighDateTime);

  // Buffers of those sizes (with the NUL for names) enumerate everything.
  std::vector<char> name(max_value_name + 1);
  std::vector<BYTE> data(max_value);
  for (DWORD i = 0; i < values; ++i) {
    // The calls overwrite the sizes with the lengths found, so each round has to offer the full
    // buffers again.
    DWORD name_size = static_cast<DWORD>(name.size()), data_size = max_value;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueA(key, i, name.data(), &name_size, nullptr, nullptr, data.data(), &data_size));
  }
  std::vector<char> sub(max_subkey + 1);
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD size = static_cast<DWORD>(sub.size());
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, i, sub.data(), &size, nullptr, nullptr, nullptr, nullptr));
  }
  DWORD reserved = 0;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryInfoKeyA(key, nullptr, nullptr, &reserved, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr));
  // A class buffer without a size is refused, since the call could not know how much it may write.
  // With a size of 0 there is no room even for the zero of an empty class name, which gives
  // ERROR_MORE_DATA.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryInfoKeyA(key, class_name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr));
  class_size = 0;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryInfoKeyA(key, class_name, &class_size, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryTest, CreateKeyNeedsASubkeyNameAndDeleteKeyALeaf) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // A null name is an error here, while an empty one is valid and opens the key it is given.
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegCreateKeyExA(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition));
  // The empty name opens the key itself.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, "", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tree\\Branch\\Leaf", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  RegCloseKey(key);
  struct Step {
    const char* path;
    LONG want;
  };
  // Windows removes a key only once it has no subkeys: leaves first.
  const Step steps[] = {
      {"Software\\Tree", ERROR_ACCESS_DENIED},  {"Software\\Tree\\Branch", ERROR_ACCESS_DENIED},
      {"Software\\Tree\\Branch\\Leaf", ERROR_SUCCESS}, {"Software\\Tree\\Branch\\Leaf", ERROR_FILE_NOT_FOUND},
      {"Software\\Tree\\Branch", ERROR_SUCCESS},         {"Software\\Tree", ERROR_SUCCESS},
  };
  // The steps build on each other and must run in this order: each level can be deleted only after
  // the one below it, and the second try at Leaf finds it already gone.
  for (const Step& s : steps) EXPECT_EQ(s.want, RegDeleteKeyA(HKEY_CURRENT_USER, s.path)) << s.path;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyA(HKEY_CURRENT_USER, nullptr));
}

}  // namespace
}  // namespace qelv
