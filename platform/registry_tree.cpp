#include "platform/registry_tree.h"

#include <chrono>

#include "platform/codepage.h"

namespace qelv {

namespace {

uint64_t NowTicks() {
  // FILETIME: 100 ns since 1601; the Unix epoch is 11644473600 s later.
  auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100;
  return static_cast<uint64_t>(ticks) + 116444736000000000ULL;
}

}  // namespace

std::string FoldRegName(const std::string& name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsCp932LeadByte(c) && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

const RegValue* RegistryTree::Key::FindValue(const std::string& name) const {
  std::string folded = FoldRegName(name);
  for (const RegValue& v : values) {
    if (v.name.size() == name.size() && FoldRegName(v.name) == folded) return &v;
  }
  return nullptr;
}

RegistryTree::RegistryTree() { Clear(); }

void RegistryTree::Clear() {
  for (int i = 0; i < kRegRootCount; ++i) {
    roots_[i].subkeys.clear();
    roots_[i].values.clear();
    roots_[i].name = RegRootName(static_cast<RegRoot>(i));
    roots_[i].written = NowTicks();
  }
}

const RegistryTree::Key* RegistryTree::Find(RegRoot root, const std::vector<std::string>& path) const {
  const Key* key = &roots_[static_cast<int>(root)];
  for (const std::string& part : path) {
    auto it = key->subkeys.find(FoldRegName(part));
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

RegistryTree::Key* RegistryTree::Find(RegRoot root, const std::vector<std::string>& path) {
  return const_cast<Key*>(static_cast<const RegistryTree*>(this)->Find(root, path));
}

RegistryTree::Key* RegistryTree::Create(RegRoot root, const std::vector<std::string>& path, bool* created) {
  Key* key = &Root(root);
  bool made = false;
  for (const std::string& part : path) {
    std::unique_ptr<Key>& slot = key->subkeys[FoldRegName(part)];
    made = !slot;
    if (made) {
      slot.reset(new Key);
      slot->name = part;
      slot->written = NowTicks();
      key->written = slot->written;
    }
    key = slot.get();
  }
  if (created) *created = made;
  return key;
}

bool RegistryTree::Remove(RegRoot root, const std::vector<std::string>& path) {
  if (path.empty()) return false;
  std::vector<std::string> parent(path.begin(), path.end() - 1);
  Key* key = Find(root, parent);
  if (!key) return false;
  if (key->subkeys.erase(FoldRegName(path.back())) == 0) return false;
  key->written = NowTicks();
  return true;
}

void RegistryTree::SetValue(Key* key, const std::string& name, uint32_t type, const std::string& data) {
  key->written = NowTicks();
  RegValue* v = const_cast<RegValue*>(key->FindValue(name));
  if (!v) {
    key->values.emplace_back();
    v = &key->values.back();
    v->name = name;
  }
  v->type = type;
  v->data = data;
}

bool RegistryTree::DeleteValue(Key* key, const std::string& name) {
  const RegValue* v = key->FindValue(name);
  if (!v) return false;
  key->values.erase(key->values.begin() + (v - key->values.data()));
  key->written = NowTicks();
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
  for (const RegOp& op : ops) Apply(op);
}

namespace {

void DumpKey(RegRoot root, const RegistryTree::Key& key, std::vector<std::string>* path, std::vector<RegFileKey>* out) {
  RegFileKey k;
  k.root = root;
  k.path = *path;
  k.values = key.values;
  out->push_back(std::move(k));
  for (const auto& sub : key.subkeys) {
    path->push_back(sub.second->name);
    DumpKey(root, *sub.second, path, out);
    path->pop_back();
  }
}

}  // namespace

std::vector<RegFileKey> RegistryTree::Dump(bool skip_hardware) const {
  static const RegRoot kOrder[kRegRootCount] = {RegRoot::kLocalMachine, RegRoot::kCurrentUser, RegRoot::kClassesRoot,
                                                RegRoot::kUsers, RegRoot::kCurrentConfig};
  std::vector<RegFileKey> out;
  for (RegRoot root : kOrder) {
    const Key& key = roots_[static_cast<int>(root)];
    if (!key.values.empty()) {
      RegFileKey k;
      k.root = root;
      k.values = key.values;
      out.push_back(std::move(k));
    }
    for (const auto& sub : key.subkeys) {
      if (skip_hardware && root == RegRoot::kLocalMachine && sub.first == "HARDWARE") continue;
      std::vector<std::string> path{sub.second->name};
      DumpKey(root, *sub.second, &path, &out);
    }
  }
  return out;
}

}  // namespace qelv
