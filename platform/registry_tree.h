// A registry tree as a value: the predefined roots, their keys and values.
// The emulated registry's state is one; whoever wants to read a .reg file
// without touching that state can build another. Names of keys and values
// compare without regard to ASCII case; texts are CP932.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/reg_file.h"

namespace qelv {

class RegistryTree {
 public:
  struct Key {
    std::string name;                                     // as first written
    std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name
    std::vector<RegValue> values;                         // in order of creation
    uint64_t written = 0;                                 // FILETIME ticks
    const RegValue* FindValue(const std::string& name) const;
  };

  RegistryTree();
  void Clear();

  Key& Root(RegRoot root) { return roots_[static_cast<int>(root)]; }
  const Key& Root(RegRoot root) const { return roots_[static_cast<int>(root)]; }
  const Key* Find(RegRoot root, const std::vector<std::string>& path) const;
  Key* Find(RegRoot root, const std::vector<std::string>& path);
  // Creates what is missing; *created tells whether the last key is new.
  Key* Create(RegRoot root, const std::vector<std::string>& path, bool* created);
  // Removes the key and everything below it; false when it is absent.
  bool Remove(RegRoot root, const std::vector<std::string>& path);
  void SetValue(Key* key, const std::string& name, uint32_t type, const std::string& data);
  bool DeleteValue(Key* key, const std::string& name);

  void Apply(const RegOp& op);
  void Apply(const std::vector<RegOp>& ops);

  // Every key in the order regedit exports them (roots first in the order
  // of RegRoot, subkeys sorted); a root appears only when it has values.
  // skip_hardware leaves out HKEY_LOCAL_MACHINE\HARDWARE, which Windows
  // rebuilds at every start and never stores.
  std::vector<RegFileKey> Dump(bool skip_hardware) const;

 private:
  Key roots_[kRegRootCount];
};

// ASCII upper case, stepping over CP932 double-byte characters.
std::string FoldRegName(const std::string& name);

}  // namespace qelv
