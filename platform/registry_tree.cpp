/*
 * Keeps each key's values in a slot vector, in order of creation, beside a hash index from folded
 * name to slot, and its subkeys in a map sorted by folded name. Paths are walked from a root one
 * part at a time, each part folded at the lookup, while a dump shows names as first written.
 * RegistryTree makes the changes and keeps slots, index, hole count and write times in step.
 * Nothing here locks, and ValueAt and SubkeyAt may rebuild a key's internals, so even enumeration
 * needs exclusive access.
 */
#include "platform/registry_tree.h"

#include <chrono>
#include <utility>

#include "platform/codepage.h"

namespace qelv {

namespace {

// Reads the wall clock, so times can run backwards when it is set back. One second after the Unix
// epoch gives 10000000 + 116444736000000000.
uint64_t NowTicks() {
  // FILETIME: 100 ns since 1601; the Unix epoch is 11644473600 s later.
  auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100;
  return static_cast<uint64_t>(ticks) + 116444736000000000ULL;
}

}  // namespace

// --- Key

const RegValue* RegistryTree::Key::FindValue(const std::string& name) const {
  auto it = by_name_.find(UpperAsciiCp932(name));
  return it == by_name_.end() ? nullptr : &slots_[it->second].value;
}

// The index counts values, not slots, so holes have to go first. Compacting moves values: a
// pointer from FindValue or an earlier ValueAt may afterwards refer to another value.
const RegValue* RegistryTree::Key::ValueAt(size_t index) {
  if (holes_ != 0) Compact();
  return index < slots_.size() ? &slots_[index].value : nullptr;
}

std::vector<RegValue> RegistryTree::Key::Values() const {
  std::vector<RegValue> out;
  out.reserve(ValueCount());
  for (const Slot& slot : slots_) {
    if (slot.position) out.push_back(slot.value);
  }
  return out;
}

// Allocates nothing, so it cannot stop halfway.
void RegistryTree::Key::Compact() {
  // Values slide towards the front in order, and each moved one writes its new place through
  // position into by_name_. With slots A, hole, C, the C goes to slot 1 and its index entry
  // changes from 2 to 1.
  size_t to = 0;
  for (size_t from = 0; from < slots_.size(); ++from) {
    if (!slots_[from].position) continue;
    if (to != from) {
      slots_[to] = std::move(slots_[from]);
      *slots_[to].position = to;
    }
    ++to;
  }
  slots_.resize(to);
  holes_ = 0;
}

const RegistryTree::Key* RegistryTree::Key::FindSubkey(const std::string& name) const {
  auto it = subkeys_.find(UpperAsciiCp932(name));
  return it == subkeys_.end() ? nullptr : it->second.get();
}

RegistryTree::Key* RegistryTree::Key::FindSubkey(const std::string& name) {
  return const_cast<Key*>(static_cast<const Key*>(this)->FindSubkey(name));
}

RegistryTree::Key* RegistryTree::Key::SubkeyAt(size_t index) {
  // The map has no access by number, so the pointers are listed once and reused until a subkey
  // comes or goes. The flag falls last: if reserve throws, the next call builds the list again.
  if (order_stale_) {
    order_.clear();
    order_.reserve(subkeys_.size());
    for (auto& sub : subkeys_) order_.push_back(sub.second.get());
    order_stale_ = false;
  }
  return index < order_.size() ? order_[index] : nullptr;
}

void RegistryTree::Key::InvalidateOrder() {
  order_.clear();
  order_stale_ = true;
}

// --- RegistryTree

RegistryTree::RegistryTree() { Clear(); }

void RegistryTree::Clear() {
  for (int i = 0; i < kRegRootCount; ++i) {
    roots_[i] = Key();
    roots_[i].name_ = RegRootName(static_cast<RegRoot>(i));
    roots_[i].written_ = NowTicks();
  }
}

const RegistryTree::Key* RegistryTree::Find(RegRoot root, const std::vector<std::string>& path) const {
  const Key* key = &roots_[static_cast<int>(root)];
  for (const std::string& part : path) {
    key = key->FindSubkey(part);
    if (!key) return nullptr;
  }
  return key;
}

RegistryTree::Key* RegistryTree::Find(RegRoot root, const std::vector<std::string>& path) {
  return const_cast<Key*>(static_cast<const RegistryTree*>(this)->Find(root, path));
}

RegistryTree::Key* RegistryTree::CreateSubkey(Key* key, const std::string& part, bool* created) {
  // An existing subkey comes back untouched, with its first spelling and its write time.
  auto [it, inserted] = key->subkeys_.try_emplace(UpperAsciiCp932(part));
  if (inserted) {
    key->InvalidateOrder();
    std::unique_ptr<Key>& slot = it->second;
    // try_emplace has already put a null pointer in the map; left there, it would look like a
    // missing key to FindSubkey and be dereferenced by a dump.
    try {
      slot.reset(new Key);
    } catch (...) {
      key->subkeys_.erase(it);
      throw;
    }
    slot->name_ = part;
    slot->written_ = NowTicks();
    key->written_ = slot->written_;
  }
  if (created) *created = inserted;
  return it->second.get();
}

RegistryTree::Key* RegistryTree::Create(RegRoot root, const std::vector<std::string>& path, bool* created) {
  Key* key = &Root(root);
  // Each round overwrites made, so the last part decides; an empty path yields the root and false.
  bool made = false;
  for (const std::string& part : path) key = CreateSubkey(key, part, &made);
  if (created) *created = made;
  return key;
}

bool RegistryTree::Remove(RegRoot root, const std::vector<std::string>& path) {
  if (path.empty()) return false;
  std::vector<std::string> parent(path.begin(), path.end() - 1);
  Key* key = Find(root, parent);
  if (!key) return false;
  if (key->subkeys_.erase(UpperAsciiCp932(path.back())) == 0) return false;
  key->InvalidateOrder();
  key->written_ = NowTicks();
  return true;
}

void RegistryTree::SetValue(Key* key, const std::string& name, uint32_t type, const std::string& data) {
  std::string folded = UpperAsciiCp932(name);
  auto it = key->by_name_.find(folded);
  if (it != key->by_name_.end()) {
    RegValue& v = key->slots_[it->second].value;
    // Data first: if copying it throws, the old type still stands beside the old data.
    v.data = data;
    v.type = type;
  } else {
    // The slot first: when the index cannot grow, the slot goes again.
    key->slots_.push_back(Key::Slot{RegValue{name, type, data}, nullptr});
    try {
      it = key->by_name_.emplace(std::move(folded), key->slots_.size() - 1).first;
    } catch (...) {
      key->slots_.pop_back();
      throw;
    }
    key->slots_.back().position = &it->second;
  }
  key->written_ = NowTicks();
}

bool RegistryTree::DeleteValue(Key* key, const std::string& name) {
  auto it = key->by_name_.find(UpperAsciiCp932(name));
  if (it == key->by_name_.end()) return false;
  Key::Slot& slot = key->slots_[it->second];
  key->by_name_.erase(it);
  slot = Key::Slot();
  ++key->holes_;
  // Holes at the end go at once; the others when they outnumber the values.
  while (!key->slots_.empty() && !key->slots_.back().position) {
    key->slots_.pop_back();
    --key->holes_;
  }
  // Of five values, deleting the second, third and first leaves 3 holes against 2 values and
  // compacts. Waiting that long spreads the cost of moving over many deletions.
  if (key->holes_ > key->ValueCount()) key->Compact();
  key->written_ = NowTicks();
  return true;
}

void RegistryTree::Apply(const RegOp& op) {
  switch (op.kind) {
    case RegOp::kCreateKey:
      Create(op.root, op.path, nullptr);
      break;
    case RegOp::kDeleteKey:
      Remove(op.root, op.path);
      break;
    case RegOp::kSetValue:
      SetValue(Create(op.root, op.path, nullptr), op.name, op.type, op.data);
      break;
    case RegOp::kDeleteValue:
      if (Key* key = Find(op.root, op.path)) DeleteValue(key, op.name);
      break;
  }
}

void RegistryTree::Apply(const std::vector<RegOp>& ops) {
  // Order matters: deleting a key and then creating the same path leaves it empty.
  for (const RegOp& op : ops) Apply(op);
}

void RegistryTree::DumpKey(RegRoot root, const Key& key, std::vector<std::string>* path, std::vector<RegFileKey>* out) {
  RegFileKey k;
  k.root = root;
  k.path = *path;
  k.values = key.Values();
  out->push_back(std::move(k));
  for (const auto& sub : key.subkeys_) {
    path->push_back(sub.second->name_);
    DumpKey(root, *sub.second, path, out);
    path->pop_back();
  }
}

std::vector<RegFileKey> RegistryTree::Dump(bool skip_hardware) const {
  static const RegRoot kOrder[kRegRootCount] = {RegRoot::kLocalMachine, RegRoot::kCurrentUser, RegRoot::kClassesRoot,
                                                RegRoot::kUsers, RegRoot::kCurrentConfig};
  std::vector<RegFileKey> out;
  for (RegRoot root : kOrder) {
    const Key& key = roots_[static_cast<int>(root)];
    if (key.ValueCount() != 0) {
      RegFileKey k;
      k.root = root;
      k.values = key.Values();
      out.push_back(std::move(k));
    }
    for (const auto& sub : key.subkeys_) {
      // sub.first is the folded name, so any ASCII case of the key matches; a HARDWARE key deeper
      // down or under another root is kept.
      if (skip_hardware && root == RegRoot::kLocalMachine && sub.first == "HARDWARE") continue;
      std::vector<std::string> path{sub.second->name_};
      DumpKey(root, *sub.second, &path, &out);
    }
  }
  return out;
}

}  // namespace qelv
