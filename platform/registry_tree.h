// A registry tree as a value: the predefined roots, their keys and values.
// The emulated registry's state is one; whoever wants to read a .reg file
// without touching that state can build another. Names of keys and values
// compare without regard to ASCII case; texts are CP932.
//
// Finding a key or a value by name, adding one and enumerating by index
// take constant or logarithmic time, so a key with tens of thousands of
// values or subkeys loads and enumerates in linear time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/reg_file.h"

namespace qelv {

class RegistryTree {
 public:
  class Key {
   public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // A move keeps the slots' positions valid: the index's elements stay.
    Key(Key&&) = default;
    Key& operator=(Key&&) = default;

    const std::string& name() const { return name_; }  // as first written
    uint64_t written() const { return written_; }      // FILETIME ticks

    // Values, in order of creation.
    size_t ValueCount() const { return by_name_.size(); }
    const RegValue* FindValue(const std::string& name) const;
    // Null past the end. Not const: closes the gaps deletions left.
    const RegValue* ValueAt(size_t index);
    std::vector<RegValue> Values() const;

    // Subkeys, sorted by folded name.
    size_t SubkeyCount() const { return subkeys_.size(); }
    const Key* FindSubkey(const std::string& name) const;
    Key* FindSubkey(const std::string& name);
    // Null past the end. Not const: builds the index it answers from.
    Key* SubkeyAt(size_t index);

   private:
    friend class RegistryTree;

    // A deleted value leaves a slot without position until the slots are
    // compacted; position points into by_name_, whose elements never move.
    struct Slot {
      RegValue value;
      size_t* position = nullptr;
    };
    void Compact();
    void InvalidateOrder();

    std::string name_;
    uint64_t written_ = 0;
    std::vector<Slot> slots_;
    size_t holes_ = 0;
    std::unordered_map<std::string, size_t> by_name_;      // folded name -> slot
    std::map<std::string, std::unique_ptr<Key>> subkeys_;  // by folded name
    std::vector<Key*> order_;                              // subkeys_ by index, valid when !order_stale_
    bool order_stale_ = false;
  };

  RegistryTree();
  void Clear();

  Key& Root(RegRoot root) { return roots_[static_cast<int>(root)]; }
  const Key& Root(RegRoot root) const { return roots_[static_cast<int>(root)]; }
  const Key* Find(RegRoot root, const std::vector<std::string>& path) const;
  Key* Find(RegRoot root, const std::vector<std::string>& path);
  // Creates what is missing; *created tells whether the last key is new.
  Key* Create(RegRoot root, const std::vector<std::string>& path, bool* created);
  // The same for one subkey of a key of this tree.
  Key* CreateSubkey(Key* parent, const std::string& name, bool* created);
  // Removes the key and everything below it; false when it is absent.
  bool Remove(RegRoot root, const std::vector<std::string>& path);
  // A new value goes last; an existing one keeps its name and place.
  void SetValue(Key* key, const std::string& name, uint32_t type, const std::string& data);
  // The other values keep their order.
  bool DeleteValue(Key* key, const std::string& name);

  void Apply(const RegOp& op);
  void Apply(const std::vector<RegOp>& ops);

  // Every key in the order regedit exports them (roots first in the order
  // of RegRoot, subkeys sorted); a root appears only when it has values.
  // skip_hardware leaves out HKEY_LOCAL_MACHINE\HARDWARE, which Windows
  // rebuilds at every start and never stores.
  std::vector<RegFileKey> Dump(bool skip_hardware) const;

 private:
  static void DumpKey(RegRoot root, const Key& key, std::vector<std::string>* path, std::vector<RegFileKey>* out);

  Key roots_[kRegRootCount];
};

}  // namespace qelv
