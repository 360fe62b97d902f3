// Copying, deleting and moving key trees in the emulated registry.
#include "sysutil/registry_tree_ops.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/win_registry.h"

namespace {

// Checks copying, deleting and moving of key trees by comparing text snapshots of the emulated
// registry. The fixture clears both registry variables and resets the registry before a test, and
// resets it again afterwards; Apply loads registry text as the starting state. Tree opens a key
// and has DumpKey walk it into lines whose paths are relative to that key, so trees under
// different roots or names compare directly. The tests look at no return value of the tree
// functions, so the outcome is read back through Tree or Exists. A snapshot of state that the call
// may change has to be taken before the call.
class RegistryTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables go before the reset, so settings from the shell that runs the tests are not
    // in the environment when the registry starts afresh.
    unsetenv("QELV_REGISTRY");
    unsetenv("QELV_REGISTRY_SAVE");
    qelv::registry::ResetForTest();
  }
  void TearDown() override { qelv::registry::ResetForTest(); }

  static void Apply(const std::string& body) {
    std::string error;
    // The header line is added here, so callers pass key sections alone. A failed ASSERT leaves
    // just this helper, not the test that called it, but the test is still marked as failed.
    ASSERT_TRUE(qelv::registry::ApplyRegText("Windows Registry Editor Version 5.00\n" + body, "test.reg", &error))
        << error;
  }
};

// Every key below root\path (itself first) with its values, one line per
// value: "path|name|type|data as hexadecimal".
void DumpKey(HKEY key, const std::string& path, std::vector<std::string>* out) {
  out->push_back(path);
  // The buffers must hold the longest name and the largest data a test stores, because an entry
  // that does not fit ends the listing at that point instead of being skipped.
  std::vector<char> name(16384);
  std::vector<BYTE> data(1 << 20);
  for (DWORD i = 0;; ++i) {
    // The sizes are both input and output: the call replaces the capacities with the lengths it
    // found. They are set again for each value, or a short value would leave too little room for
    // the next one.
    DWORD name_size = static_cast<DWORD>(name.size()), data_size = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueA(key, i, name.data(), &name_size, nullptr, &type, data.data(), &data_size) != ERROR_SUCCESS) break;
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    // Two digits per byte, high half first: the Blob value 00,01,02,ff becomes "000102ff", and its
    // whole line is "|Blob|3|000102ff" when it lies in the key the dump started from.
    for (DWORD b = 0; b < data_size; ++b) {
      hex += kDigits[data[b] >> 4];
      hex += kDigits[data[b] & 15];
    }
    out->push_back(path + "|" + std::string(name.data(), name_size) + "|" + std::to_string(type) + "|" + hex);
  }
  for (DWORD i = 0;; ++i) {
    char sub[256];
    DWORD size = sizeof sub;
    if (RegEnumKeyExA(key, i, sub, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The child is opened relative to its parent's handle and closed after its own subtree is
    // listed, so one handle per level is open during the walk. The order of the lines is the order
    // of enumeration, values before subkeys.
    HKEY child = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key, sub, 0, KEY_READ, &child));
    DumpKey(child, path + "\\" + std::string(sub, size), out);
    RegCloseKey(child);
  }
}

// The tree below root\path with paths relative to it; empty when the key
// does not exist.
std::vector<std::string> Tree(HKEY root, const char* path) {
  std::vector<std::string> out;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  // The empty starting path keeps the key's own name out of the lines. An existing key without
  // values or subkeys still gives one line, the empty string, and so differs from a missing key,
  // which gives an empty list.
  DumpKey(key, "", &out);
  RegCloseKey(key);
  return out;
}

bool Exists(HKEY root, const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Covers string, default, dword, binary and multi-string values, a nested key and keys without
// values. It snapshots to ten lines: Tools with its five values makes six, Plug-ins with one value
// two more, and Deep and Empty one each.
const char kSource[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Tools]\n"
    "\"Path\"=\"C:\\\\Tools\"\n"
    "@=\"default\"\n"
    "\"Count\"=dword:00000007\n"
    "\"Blob\"=hex:00,01,02,ff\n"
    "\"List\"=hex(7):61,00,62,00,00,00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Tools\\Plug-ins]\n"
    "\"First\"=\"one\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Tools\\Plug-ins\\Deep]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Tools\\Empty]\n";

TEST_F(RegistryTreeTest, CopyMakesTheSameTreeWithTypesAndData) {
  Apply(kSource);
  const std::vector<std::string> before = Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");
  // Guards against an empty pass: if the source had not loaded, two empty snapshots would compare
  // as equal.
  ASSERT_EQ(10u, before.size());
  CopyRegistryTree(HKEY_CURRENT_USER, "Software\\Backup\\Tools", HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");
  EXPECT_EQ(before, Tree(HKEY_CURRENT_USER, "Software\\Backup\\Tools"));
  EXPECT_EQ(before, Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools"));
}

// Names and data of any length: none is skipped for not fitting a first
// guess of the size.
TEST_F(RegistryTreeTest, CopyTakesLongNamesAndLargeData) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  const std::string long_name(5000, 'n');
  const std::string large(100000, 'd');
  const std::string small = "s";
  // The size 2 counts the terminator that belongs to the stored string: "s" and its zero byte.
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(key, long_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(small.c_str()), 2));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "large", 0, REG_BINARY, reinterpret_cast<const BYTE*>(large.data()),
                                          static_cast<DWORD>(large.size())));
  // This value is added last so that a copy that stops at the long name or the large data would be
  // seen to lack it.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "after", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2));
  RegCloseKey(key);
  CopyRegistryTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\BigCopy", HKEY_LOCAL_MACHINE, "SOFTWARE\\Big");
  const std::vector<std::string> copy = Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\BigCopy");
  EXPECT_EQ(Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Big"), copy);
  // One line for the key and three for its values. The count also proves that DumpKey itself got
  // past the big entries, which the comparison of two snapshots cut alike would not show.
  EXPECT_EQ(4u, copy.size());
}

TEST_F(RegistryTreeTest, CopyOntoAnExistingKeyCopiesNothing) {
  Apply(std::string(kSource) + "[HKEY_CURRENT_USER\\Software\\Backup]\n\"Mine\"=\"kept\"\n");
  const std::vector<std::string> before = Tree(HKEY_CURRENT_USER, "Software\\Backup");
  CopyRegistryTree(HKEY_CURRENT_USER, "Software\\Backup", HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");
  EXPECT_EQ(before, Tree(HKEY_CURRENT_USER, "Software\\Backup"));
}

TEST_F(RegistryTreeTest, CopyOfAMissingSourceCreatesNothing) {
  CopyRegistryTree(HKEY_CURRENT_USER, "Software\\Backup", HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere");
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Software\\Backup"));
}

// A copy into the source's own subtree copies the tree as it stood, and ends.
TEST_F(RegistryTreeTest, CopyIntoItsOwnSubtreeCopiesTheTreeAsItStood) {
  // The destination lies below Plug-ins, which is itself part of the source. A walk that met its
  // own output would copy the copy again, so the expected tree is the snapshot from before the
  // call.
  Apply(kSource);
  const std::vector<std::string> before = Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");
  CopyRegistryTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools\\Plug-ins\\Copy", HKEY_LOCAL_MACHINE,
                   "SOFTWARE\\Halden\\Tools");
  EXPECT_EQ(before, Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools\\Plug-ins\\Copy"));
}

TEST_F(RegistryTreeTest, DeleteRemovesTheWholeTree) {
  Apply(kSource);
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden"));
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");  // already gone: nothing to do
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden"));
}

TEST_F(RegistryTreeTest, MoveDeletesTheSourceOnlyAfterAWholeCopy) {
  struct Case {
    const char* what;
    std::string extra;  // registry text applied after the source
    const char* dest;   // under HKEY_LOCAL_MACHINE
    const char* save;   // QELV_REGISTRY_SAVE, or null
    bool moved;
  };
  // Apart from the first case, the source must survive. The fourth names the source in other
  // letter case, since registry key names ignore case, so a plain text comparison of the two paths
  // would miss that they are the same key.
  const Case cases[] = {
      {"new destination", "", "SOFTWARE\\Moved\\Tools", nullptr, true},
      {"destination that exists", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Moved\\Tools]\n\"Mine\"=\"kept\"\n",
       "SOFTWARE\\Moved\\Tools", nullptr, false},
      {"destination inside the source", "", "SOFTWARE\\Halden\\Tools\\Empty\\Moved", nullptr, false},
      {"the source itself", "", "software\\HALDEN\\tools", nullptr, false},
      // Every write answers ERROR_REGISTRY_IO_FAILED: the copy is not whole.
      {"writes that cannot be saved", "", "SOFTWARE\\Moved\\Tools", "/nonexistent-qelv/registry.reg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The variable is set before the reset and stays until the move has returned, so the move's
    // writes run under it. It is cleared before the checks so that it does not reach the next
    // case.
    if (c.save != nullptr) setenv("QELV_REGISTRY_SAVE", c.save, 1);
    qelv::registry::ResetForTest();
    Apply(kSource + c.extra);
    const std::vector<std::string> source = Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");
    const std::vector<std::string> dest = Tree(HKEY_LOCAL_MACHINE, c.dest);
    MoveRegistryTree(HKEY_LOCAL_MACHINE, c.dest, HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools");
    unsetenv("QELV_REGISTRY_SAVE");
    if (c.moved) {
      EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools"));
      EXPECT_EQ(source, Tree(HKEY_LOCAL_MACHINE, c.dest));
    } else {
      EXPECT_EQ(source, Tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halden\\Tools"));
      // After failed writes the destination is left unchecked, since a copy that broke off may
      // have left part of a tree there. In the other refused cases it must be just as it was,
      // including absent.
      if (c.save == nullptr) {
        EXPECT_EQ(dest, Tree(HKEY_LOCAL_MACHINE, c.dest));
      }
    }
  }
}

}  // namespace
