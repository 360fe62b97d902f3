/*
 * Keeps an in-memory imitation of the Windows registry and answers open, create, delete, query,
 * set and enumerate requests against it with Windows error codes. The tree is laid down in layers:
 * built-in processor and system keys first, then the files named in the environment, then the
 * changes made at run time, so a later layer overrides an earlier one. Calls that touch the tree
 * lock the mutex of the single State, obtain the tree through Tree(), which loads or rebuilds it
 * when needed, and work on it while the lock is held. A modification is made in the tree first and
 * then handed to Changed(), which records it for later rebuilds and writes the save file if one is
 * configured. Keys are named by root and path between calls, because a rebuild destroys the Key
 * objects.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/processor.h"
#include "platform/win_registry.h"

namespace qelv {

// --- the tree

namespace {

uint64_t NowTicks() {
  // FILETIME: 100 ns since 1601; the Unix epoch is 11644473600 s later.
  auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 give FILETIME units; one second after the Unix epoch becomes
  // 10000000, and 116444736010000000 once the offset is added.
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100;
  return static_cast<uint64_t>(ticks) + 116444736000000000ULL;
}

}  // namespace

// Folds only ASCII letters, so the result has the same length as the input and serves as the
// lookup key for subkeys and for comparing value names.
std::string FoldRegName(const std::string& name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // The trail byte of a double-byte character can lie in the range of ASCII letters and must
    // stay as it is: in 0x83 0x61 the second byte is not the letter "a". A lead byte at the very
    // end of the name has no trail byte to step over.
    if (IsCp932LeadByte(c) && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

const RegistryTree::Value* RegistryTree::Key::FindValue(const std::string& name) const {
  std::string folded = FoldRegName(name);
  for (const Value& v : values) {
    // Folding keeps the length, so names of different size cannot match and are ruled out before
    // the costlier fold. The pointer returned points into the values vector and is good only until
    // that vector changes.
    if (v.name.size() == name.size() && FoldRegName(v.name) == folded) return &v;
  }
  return nullptr;
}

RegistryTree::RegistryTree() { Clear(); }

void RegistryTree::Clear() {
  for (int i = 0; i < kRegRootCount; ++i) {
    // The root entries themselves stay in place and only their contents go, but Key pointers below
    // a root are dangling after this.
    roots_[i].subkeys.clear();
    roots_[i].values.clear();
    roots_[i].name = RegRootName(static_cast<RegRoot>(i));
    roots_[i].written = NowTicks();
  }
}

// Matches each part by its folded name. An empty path yields the root itself; the first missing
// part yields null.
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

// Makes the missing keys along the path and returns the last one. A key that exists keeps the
// spelling it was first created with, whatever case the caller uses.
RegistryTree::Key* RegistryTree::Create(RegRoot root, const std::vector<std::string>& path, bool* created) {
  Key* key = &Root(root);
  bool made = false;
  for (const std::string& part : path) {
    std::unique_ptr<Key>& slot = key->subkeys[FoldRegName(part)];
    // Overwritten for each part, so in the end it speaks for the last key alone. That is enough,
    // since a new parent has no subkeys and the last key is then new as well. With an empty path
    // it stays false.
    made = !slot;
    if (made) {
      slot.reset(new Key);
      slot->name = part;
      slot->written = NowTicks();
      // A new subkey counts as a modification of its parent, so both carry the same time.
      key->written = slot->written;
    }
    key = slot.get();
  }
  if (created) *created = made;
  return key;
}

// Takes away the key with everything below it; the refusal to delete a key that has subkeys is
// made in registry::DeleteKey, not here. A root cannot be removed.
bool RegistryTree::Remove(RegRoot root, const std::vector<std::string>& path) {
  if (path.empty()) return false;
  std::vector<std::string> parent(path.begin(), path.end() - 1);
  Key* key = Find(root, parent);
  if (!key) return false;
  if (key->subkeys.erase(FoldRegName(path.back())) == 0) return false;
  key->written = NowTicks();
  return true;
}

// The key must not be null. An existing value keeps its position and its stored spelling and gets
// only a new type and data; a new one goes to the end, which may move the others and invalidate
// pointers to them.
void RegistryTree::SetValue(Key* key, const std::string& name, uint32_t type, const std::string& data) {
  key->written = NowTicks();
  Value* v = const_cast<Value*>(key->FindValue(name));
  if (!v) {
    key->values.emplace_back();
    v = &key->values.back();
    v->name = name;
  }
  v->type = type;
  v->data = data;
}

bool RegistryTree::DeleteValue(Key* key, const std::string& name) {
  const Value* v = key->FindValue(name);
  if (!v) return false;
  // FindValue returns a pointer into the vector, so subtracting the start of the array gives the
  // index to erase. The remaining values keep their order.
  key->values.erase(key->values.begin() + (v - key->values.data()));
  key->written = NowTicks();
  return true;
}

// Carries out one change without reporting a result: deleting something that does not exist does
// nothing.
void RegistryTree::Apply(const RegOp& op) {
  switch (op.kind) {
    case RegOp::kCreateKey:
      Create(op.root, op.path, nullptr);
      break;
    case RegOp::kDeleteKey:
      Remove(op.root, op.path);
      break;
    case RegOp::kSetValue:
      // Setting a value makes the missing keys of its path, while deleting one below only looks
      // the key up, so that a deletion never creates anything.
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

// Appends the key and then its subtree, parents before children. The path is one vector shared by
// the whole recursion, so each name pushed for a subkey must be popped again before the next one.
void DumpKey(RegRoot root, const RegistryTree::Key& key, std::vector<std::string>* path,
             std::vector<RegFileKey>* out) {
  RegFileKey k;
  k.root = root;
  k.path = *path;
  for (const RegistryTree::Value& v : key.values) k.values.push_back(RegFileValue{v.name, v.type, v.data});
  out->push_back(std::move(k));
  for (const auto& sub : key.subkeys) {
    // The stored spelling is written, not the folded name under which the map holds the key.
    path->push_back(sub.second->name);
    DumpKey(root, *sub.second, path, out);
    path->pop_back();
  }
}

}  // namespace

std::vector<RegFileKey> RegistryTree::Dump(bool skip_hardware) const {
  static const RegRoot kOrder[kRegRootCount] = {RegRoot::kLocalMachine, RegRoot::kCurrentUser,
                                                RegRoot::kClassesRoot, RegRoot::kUsers,
                                                RegRoot::kCurrentConfig};
  std::vector<RegFileKey> out;
  for (RegRoot root : kOrder) {
    const Key& key = roots_[static_cast<int>(root)];
    // A root exists anyway and is listed only when it carries values of its own; keys below a root
    // are listed even when empty, or they would be lost in the file.
    if (!key.values.empty()) {
      RegFileKey k;
      k.root = root;
      for (const Value& v : key.values) k.values.push_back(RegFileValue{v.name, v.type, v.data});
      out.push_back(std::move(k));
    }
    for (const auto& sub : key.subkeys) {
      // The map key is already folded, so this comparison catches any spelling of the name. The
      // whole subtree is left out.
      if (skip_hardware && root == RegRoot::kLocalMachine && sub.first == "HARDWARE") continue;
      std::vector<std::string> path{sub.second->name};
      DumpKey(root, *sub.second, &path, &out);
    }
  }
  return out;
}

// --- the state

namespace {

// What the built-in processor keys were made from; a change (a test
// installing another processor) makes them again.
struct ProcessorFacts {
  int probe = 0;
  unsigned count = 0;
  unsigned mhz = 0;
  CpuidRegs leaf0, leaf1, ext0, brand[3];
  bool operator==(const ProcessorFacts& o) const {
    return probe == o.probe && count == o.count && mhz == o.mhz && leaf0 == o.leaf0 && leaf1 == o.leaf1 &&
           ext0 == o.ext0 && brand[0] == o.brand[0] && brand[1] == o.brand[1] && brand[2] == o.brand[2];
  }
  bool operator!=(const ProcessorFacts& o) const { return !(*this == o); }
};

// Takes a snapshot that State compares with the one its tree was built from. CPUID is executed
// only when the probe says that it exists.
ProcessorFacts ReadProcessor() {
  Processor& p = ActiveProcessor();
  ProcessorFacts f;
  f.probe = p.ProbeFlags();
  f.count = p.LogicalProcessorCount();
  f.mhz = p.NominalClockMhz();
  if (f.probe == kProbeCpuid) {
    f.leaf0 = p.Cpuid(0);
    // Leaf 0 reports in EAX the highest standard leaf, and leaf 0x80000000 does the same for the
    // extended ones, so each further leaf is asked for only if it is covered.
    if (f.leaf0.eax >= 1) f.leaf1 = p.Cpuid(1);
    f.ext0 = p.Cpuid(0x80000000u);
    if (f.ext0.eax >= 0x80000004u) {
      // The brand text spans three leaves, 0x80000002 to 0x80000004, of 16 bytes each.
      for (uint32_t i = 0; i < 3; ++i) f.brand[i] = p.Cpuid(0x80000002u + i);
    }
  }
  return f;
}

// String data carries its terminating zero in the registry, so it is part of the stored size.
std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

// REG_DWORD data is little-endian whatever the host's byte order: 0x1234 becomes the bytes 34 12
// 00 00.
std::string Dword(uint32_t v) {
  std::string d(4, '\0');
  for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return d;
}

void AppendRegister(std::string* out, uint32_t r) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((r >> (8 * i)) & 0xFF));
}

// Text of a register block up to its first zero byte.
std::string CutAtZero(const std::string& s) { return s.substr(0, s.find('\0')); }

// Windows numbers a processor by its display family and model: the
// extended fields count for family 15 (and the model's also for family 6).
std::string Identifier(const ProcessorFacts& f) {
  unsigned family, model = 0, stepping = 0;
  if (f.probe == kProbeCpuid) {
    uint32_t eax = f.leaf1.eax;
    family = (eax >> 8) & 0xF;
    model = (eax >> 4) & 0xF;
    stepping = eax & 0xF;
    // The extended family is added, not put in front: for EAX 0x00800F11 the family is 15 + 8 =
    // 23, with model 1 and stepping 1.
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    // The extended model supplies the upper four bits: EAX 0x000906EA gives family 6, model 0x9E =
    // 158 and stepping 10. The family may already have grown past 15 here, hence the comparison
    // with >=.
    if (family == 0x6 || family >= 0xF) model += ((eax >> 16) & 0xF) << 4;
  } else {
    // Without CPUID only the family can be told, from the probe; model and stepping stay 0.
    family = f.probe == kProbeNoAlignmentCheck ? 3 : 4;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "x86 Family %u Model %u Stepping %u", family, model, stepping);
  return buf;
}

// At most this many CentralProcessor keys, whatever a dump claims.
constexpr unsigned kMaxProcessorKeys = 1024;

void AddProcessorKeys(RegistryTree* tree, const ProcessorFacts& f) {
  std::string vendor, brand;
  bool has_brand = false;
  if (f.probe == kProbeCpuid) {
    // The vendor text lies in EBX, EDX, ECX, in that order, unlike the brand text, which runs
    // through EAX, EBX, ECX, EDX.
    AppendRegister(&vendor, f.leaf0.ebx);
    AppendRegister(&vendor, f.leaf0.edx);
    AppendRegister(&vendor, f.leaf0.ecx);
    vendor = CutAtZero(vendor);
    if (f.ext0.eax >= 0x80000004u) {
      has_brand = true;
      for (const CpuidRegs& r : f.brand) {
        AppendRegister(&brand, r.eax);
        AppendRegister(&brand, r.ebx);
        AppendRegister(&brand, r.ecx);
        AppendRegister(&brand, r.edx);
      }
      brand = CutAtZero(brand);
      // Some processors pad the brand text with spaces on the left. If nothing but spaces is
      // found, the text becomes empty, yet the value is still written.
      size_t first = brand.find_first_not_of(' ');
      brand.erase(0, first == std::string::npos ? brand.size() : first);
    }
  }
  // A count of 0 still gives one key, so that CentralProcessor\0 is there in any case.
  unsigned count = f.count == 0 ? 1 : (f.count > kMaxProcessorKeys ? kMaxProcessorKeys : f.count);
  std::string identifier = Identifier(f);
  for (unsigned n = 0; n < count; ++n) {
    RegistryTree::Key* key = tree->Create(
        RegRoot::kLocalMachine, {"HARDWARE", "DESCRIPTION", "System", "CentralProcessor", std::to_string(n)},
        nullptr);
    // An unknown clock is shown by a missing value and not by a value of 0.
    if (f.mhz != 0) tree->SetValue(key, "~MHz", REG_DWORD, Dword(f.mhz));
    tree->SetValue(key, "Identifier", REG_SZ, Sz(identifier));
    if (has_brand) tree->SetValue(key, "ProcessorNameString", REG_SZ, Sz(brand));
    if (f.probe == kProbeCpuid) tree->SetValue(key, "VendorIdentifier", REG_SZ, Sz(vendor));
  }
}

void SetSz(RegistryTree* tree, RegRoot root, const std::string& path, const char* name, const char* text) {
  std::vector<std::string> parts = SplitKeyPath(path);
  tree->SetValue(tree->Create(root, parts, nullptr), name, REG_SZ, Sz(text));
}

// The keys of a default Windows 10 Pro installation (NT 10.0, build
// 19045) used by one user named "user".
void AddSystemKeys(RegistryTree* tree) {
  const RegRoot lm = RegRoot::kLocalMachine;
  const char* options = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
  SetSz(tree, lm, options, "ProductType", "WinNT");
  // An empty list consists of its closing zero alone.
  tree->SetValue(tree->Create(lm, SplitKeyPath(options), nullptr), "ProductSuite", REG_MULTI_SZ,
                 std::string(1, '\0'));

  const char* cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  SetSz(tree, lm, cv, "ProgramFilesDir", "C:\\Program Files");
  SetSz(tree, lm, cv, "CommonFilesDir", "C:\\Program Files\\Common Files");

  const char* nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Windows 10 itself still reports 6.3 here; the true version is in the two numeric values below.
  SetSz(tree, lm, nt, "CurrentVersion", "6.3");
  SetSz(tree, lm, nt, "CurrentBuild", "19045");
  SetSz(tree, lm, nt, "CurrentBuildNumber", "19045");
  RegistryTree::Key* ntkey = tree->Create(lm, SplitKeyPath(nt), nullptr);
  tree->SetValue(ntkey, "CurrentMajorVersionNumber", REG_DWORD, Dword(10));
  tree->SetValue(ntkey, "CurrentMinorVersionNumber", REG_DWORD, Dword(0));
  SetSz(tree, lm, nt, "ProductName", "Windows 10 Pro");
  SetSz(tree, lm, nt, "EditionID", "Professional");
  SetSz(tree, lm, nt, "InstallationType", "Client");
  SetSz(tree, lm, nt, "SystemRoot", "C:\\WINDOWS");
  SetSz(tree, lm, nt, "PathName", "C:\\WINDOWS");

  static const char* const kCommon[][2] = {
      {"Common AppData", "C:\\ProgramData"},
      {"Common Desktop", "C:\\Users\\Public\\Desktop"},
      {"Common Documents", "C:\\Users\\Public\\Documents"},
      {"Common Programs", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Common Start Menu", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
      {"Common Startup", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {"Common Templates", "C:\\ProgramData\\Microsoft\\Windows\\Templates"},
      {"CommonMusic", "C:\\Users\\Public\\Music"},
      {"CommonPictures", "C:\\Users\\Public\\Pictures"},
      {"CommonVideo", "C:\\Users\\Public\\Videos"},
  };
  for (const auto& v : kCommon) {
    SetSz(tree, lm, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", v[0], v[1]);
  }

  static const char* const kUser[][2] = {
      {"AppData", "C:\\Users\\user\\AppData\\Roaming"},
      {"Cache", "C:\\Users\\user\\AppData\\Local\\Microsoft\\Windows\\INetCache"},
      {"Cookies", "C:\\Users\\user\\AppData\\Local\\Microsoft\\Windows\\INetCookies"},
      {"Desktop", "C:\\Users\\user\\Desktop"},
      {"Favorites", "C:\\Users\\user\\Favorites"},
      {"Fonts", "C:\\WINDOWS\\Fonts"},
      {"History", "C:\\Users\\user\\AppData\\Local\\Microsoft\\Windows\\History"},
      {"Local AppData", "C:\\Users\\user\\AppData\\Local"},
      {"My Music", "C:\\Users\\user\\Music"},
      {"My Pictures", "C:\\Users\\user\\Pictures"},
      {"My Video", "C:\\Users\\user\\Videos"},
      {"NetHood", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
      {"Personal", "C:\\Users\\user\\Documents"},
      {"PrintHood", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
      {"Programs", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Recent", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
      {"SendTo", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
      {"Start Menu", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
      {"Startup", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {"Templates", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
      {"{374DE290-123F-4565-9164-39C4925E467B}", "C:\\Users\\user\\Downloads"},
  };
  for (const auto& v : kUser) {
    SetSz(tree, RegRoot::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
          v[0], v[1]);
  }
}

// Reads in binary mode so that UTF-16 text arrives byte for byte. An empty file succeeds with no
// bytes: the failure to copy anything is noted on the string stream, not on the input.
bool ReadWholeFile(const std::string& file, std::string* bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  *bytes = s.str();
  return true;
}

bool ParseFile(const std::string& file, std::vector<RegOp>* ops, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) {
    *error = file + ": cannot be read";
    return false;
  }
  return ParseRegFile(bytes, file, ops, error);
}

// Holds the tree together with all that is needed to make it again. Its methods take no lock
// themselves, so the caller must hold mu from before the call until it has finished with any
// reference or pointer into the tree.
class State {
 public:
  // Not recursive: a function holding it must not call another one in this file that locks it.
  std::mutex mu;

  // Fills the tree at first use, and again when the processor changed.
  RegistryTree& Tree() {
    // The processor is read at each access, since comparing the facts is the only way a change of
    // processor is noticed.
    ProcessorFacts now = ReadProcessor();
    // Loading must come first, because Rebuild replays the operations that Load collects.
    if (!loaded_) Load();
    if (!built_ || now != facts_) Rebuild(now);
    return tree_;
  }

  void Reset() {
    // Clearing this flag makes the next access read the environment variables and their files
    // again.
    loaded_ = false;
    built_ = false;
    file_ops_.clear();
    file_errors_.clear();
    changes_.clear();
    save_error_.clear();
    tree_.Clear();
  }

  const std::vector<std::string>& FileErrors() {
    // The files are read only when the tree is first needed, so the errors are not known before
    // this call.
    Tree();
    return file_errors_;
  }

  // Records a change so that a rebuild replays it, and saves.
  void Changed(const RegOp& op) {
    // The change must already be in the tree, because Save writes the tree and not this list. The
    // list keeps its order, so the last of several changes to one value also wins in a replay. A
    // failed save does not undo the change; it is kept for LastSaveError.
    changes_.push_back(op);
    Save();
  }
  void Changed(const std::vector<RegOp>& ops) {
    changes_.insert(changes_.end(), ops.begin(), ops.end());
    Save();
  }

  std::string save_error() const { return save_error_; }

 private:
  void Load() {
    loaded_ = true;
    file_ops_.clear();
    file_errors_.clear();
    const char* list = std::getenv("QELV_REGISTRY");
    std::string files = list ? list : "";
    size_t start = 0;
    // Splits the list at colons and skips empty entries: "a.reg::b.reg" names two files. With <=
    // the loop still handles an empty last piece and ends because start then lies beyond the text.
    while (start <= files.size()) {
      size_t end = files.find(':', start);
      if (end == std::string::npos) end = files.size();
      std::string file = files.substr(start, end - start);
      start = end + 1;
      if (file.empty()) continue;
      std::vector<RegOp> ops;
      std::string error;
      if (ParseFile(file, &ops, &error)) {
        // Later files come after earlier ones and so override them. A file that fails to parse
        // contributes nothing but its error, and the others still count.
        file_ops_.insert(file_ops_.end(), ops.begin(), ops.end());
      } else {
        file_errors_.push_back(error);
      }
    }
    const char* save = std::getenv("QELV_REGISTRY_SAVE");
    save_file_ = save ? save : "";
  }

  void Rebuild(const ProcessorFacts& facts) {
    // Starts from nothing and lays the layers down in order of rising precedence, so a file can
    // replace or delete a built-in key, and a run-time change can do so to both. Every key gets a
    // fresh time stamp, and Key pointers held from before are invalid.
    tree_.Clear();
    AddProcessorKeys(&tree_, facts);
    AddSystemKeys(&tree_);
    tree_.Apply(file_ops_);
    tree_.Apply(changes_);
    facts_ = facts;
    built_ = true;
  }

  void Save() {
    if (save_file_.empty()) return;
    // Cleared before each attempt, so the text always belongs to the latest save.
    save_error_.clear();
    // The whole tree is written anew after each change. HARDWARE is left out because its processor
    // keys are made from the processor at each rebuild.
    qelv::WriteFileAtomically(save_file_, FormatRegFile(tree_.Dump(true)), &save_error_);
  }

  bool loaded_ = false;
  bool built_ = false;
  RegistryTree tree_;
  ProcessorFacts facts_;
  std::vector<RegOp> file_ops_;
  std::vector<std::string> file_errors_;
  std::vector<RegOp> changes_;
  std::string save_file_;
  std::string save_error_;
};

// Lives as long as the code that uses it: the module's registry goes when
// the module is unloaded.
State& TheState() {
  static State state;
  return state;
}

std::vector<std::string> Join(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The stored names of a key's path.
std::vector<std::string> CanonicalPath(const RegistryTree& tree, RegRoot root,
                                       const std::vector<std::string>& path) {
  std::vector<std::string> out;
  // The cast is needed to call Root() on a const tree; nothing is modified through it.
  const RegistryTree::Key* key = &const_cast<RegistryTree&>(tree).Root(root);
  for (const std::string& part : path) {
    auto it = key->subkeys.find(FoldRegName(part));
    // Stops at the first missing key and returns the part found so far, so callers make sure
    // beforehand that the path exists.
    if (it == key->subkeys.end()) break;
    key = it->second.get();
    out.push_back(key->name);
  }
  return out;
}

}  // namespace

namespace registry {

void ResetForTest() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  s.Reset();
}

std::vector<std::string> EnvironmentErrors() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.FileErrors();
}

bool ApplyRegText(const std::string& bytes, const std::string& name, std::string* error) {
  std::vector<RegOp> ops;
  std::string problem;
  // Parsing needs no shared state and is done before locking. A file with an error changes
  // nothing, since no operation is applied until all have been read.
  if (!ParseRegFile(bytes, name, &ops, &problem)) {
    if (error) *error = problem;
    return false;
  }
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  s.Tree().Apply(ops);
  s.Changed(ops);
  return true;
}

bool ApplyRegFile(const std::string& file, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) {
    if (error) *error = file + ": cannot be read";
    return false;
  }
  return ApplyRegText(bytes, file, error);
}

bool GetValue(RegRoot root, const std::string& path, const std::string& name, uint32_t* type,
              std::string* data) {
  std::vector<std::string> parts;
  // An empty path means the root itself. No lock is taken here, because QueryValue takes it.
  if (!path.empty() && SplitSubKey(path.c_str(), &parts) != ERROR_SUCCESS) return false;
  return QueryValue(root, parts, name, type, data) == ERROR_SUCCESS;
}

bool KeyExists(RegRoot root, const std::string& path) {
  std::vector<std::string> parts, canonical;
  if (!path.empty() && SplitSubKey(path.c_str(), &parts) != ERROR_SUCCESS) return false;
  // The base is empty, and a root is always present, so the result depends on the path alone.
  return OpenKey(root, {}, parts, &canonical) == ERROR_SUCCESS;
}

std::string ExportRegText(bool with_hardware) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  return FormatRegFile(s.Tree().Dump(!with_hardware));
}

bool SaveTo(const std::string& file, std::string* error) {
  // The lock is held only while the text is made, not during the write. The outcome goes to the
  // caller and does not touch the text that LastSaveError returns.
  std::string bytes = ExportRegText(false);
  std::string problem;
  bool ok = qelv::WriteFileAtomically(file, bytes, &problem);
  if (!ok && error) *error = problem;
  return ok;
}

std::string LastSaveError() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.save_error();
}

// Trailing backslashes are dropped, so "A\B\" gives A and B, and a lone "\" means the key itself,
// as null and empty text do. An empty name elsewhere, as in "\A" or "A\\B", is an error and leaves
// parts empty.
long SplitSubKey(const char* sub_key, std::vector<std::string>* parts) {
  parts->clear();
  if (!sub_key || *sub_key == '\0') return ERROR_SUCCESS;
  std::vector<std::string> split = SplitKeyPath(sub_key);
  while (!split.empty() && split.back().empty()) split.pop_back();
  for (const std::string& part : split) {
    if (part.empty()) return ERROR_BAD_PATHNAME;
  }
  parts->swap(split);
  return ERROR_SUCCESS;
}

long OpenKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub,
             std::vector<std::string>* canonical) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree();
  // The base stands for a key the caller already has open. If it is gone, that is reported as a
  // deleted key, to be told apart from a subkey that was never there.
  if (!tree.Find(root, base)) return ERROR_KEY_DELETED;
  std::vector<std::string> path = Join(base, sub);
  if (!tree.Find(root, path)) return ERROR_FILE_NOT_FOUND;
  *canonical = CanonicalPath(tree, root, path);
  return ERROR_SUCCESS;
}

long CreateKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub,
               bool* created, std::vector<std::string>* canonical) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree();
  if (!tree.Find(root, base)) return ERROR_KEY_DELETED;
  std::vector<std::string> path = Join(base, sub);
  // Checked before anything is created: a path of 512 names passes, one of 513 leaves the tree as
  // it was.
  if (path.size() > kMaxRegKeyDepth) return ERROR_INVALID_PARAMETER;
  bool made = false;
  tree.Create(root, path, &made);
  *created = made && !sub.empty();
  *canonical = CanonicalPath(tree, root, path);
  // Opening an existing key is no change and is not recorded. For a new one a single operation is
  // enough, even if parents were made too, because the replay makes them again.
  if (*created) {
    RegOp op;
    op.kind = RegOp::kCreateKey;
    op.root = root;
    op.path = *canonical;
    s.Changed(op);
  }
  return ERROR_SUCCESS;
}

long DeleteKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree();
  if (!tree.Find(root, base)) return ERROR_KEY_DELETED;
  std::vector<std::string> path = Join(base, sub);
  if (path.empty()) return ERROR_ACCESS_DENIED;
  const RegistryTree::Key* key = tree.Find(root, path);
  if (!key) return ERROR_FILE_NOT_FOUND;
  // Only a key without subkeys may go, though it may still have values.
  if (!key->subkeys.empty()) return ERROR_ACCESS_DENIED;
  RegOp op;
  op.kind = RegOp::kDeleteKey;
  op.root = root;
  // Must come before the removal: afterwards the last name can no longer be looked up and the
  // recorded path would end at the parent.
  op.path = CanonicalPath(tree, root, path);
  tree.Remove(root, path);
  s.Changed(op);
  return ERROR_SUCCESS;
}

long QueryValue(RegRoot root, const std::vector<std::string>& key, const std::string& name, uint32_t* type,
                std::string* data) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  const RegistryTree::Key* k = s.Tree().Find(root, key);
  // A missing key and a missing value give different codes. Both outputs are optional and are
  // copied while the lock is held.
  if (!k) return ERROR_KEY_DELETED;
  const RegistryTree::Value* v = k->FindValue(name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  if (data) *data = v->data;
  return ERROR_SUCCESS;
}

long SetValue(RegRoot root, const std::vector<std::string>& key, const std::string& name, uint32_t type,
              const std::string& data) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree();
  RegistryTree::Key* k = tree.Find(root, key);
  // Unlike RegistryTree::Apply, this does not create a missing key; the caller must have created
  // or opened it.
  if (!k) return ERROR_KEY_DELETED;
  tree.SetValue(k, name, type, data);
  RegOp op;
  op.kind = RegOp::kSetValue;
  op.root = root;
  op.path = CanonicalPath(tree, root, key);
  op.name = name;
  op.type = type;
  op.data = data;
  s.Changed(op);
  return ERROR_SUCCESS;
}

long DeleteValue(RegRoot root, const std::vector<std::string>& key, const std::string& name) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree();
  RegistryTree::Key* k = tree.Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  // Nothing is recorded or saved when the value was not there.
  if (!tree.DeleteValue(k, name)) return ERROR_FILE_NOT_FOUND;
  RegOp op;
  op.kind = RegOp::kDeleteValue;
  op.root = root;
  op.path = CanonicalPath(tree, root, key);
  op.name = name;
  s.Changed(op);
  return ERROR_SUCCESS;
}

long EnumKey(RegRoot root, const std::vector<std::string>& key, uint32_t index, std::string* name,
             uint64_t* written) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  const RegistryTree::Key* k = s.Tree().Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  // The index counts positions at the time of this call. A caller that deletes subkeys while
  // counting upwards would skip some, since the later ones move down.
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  *name = it->second->name;
  if (written) *written = it->second->written;
  return ERROR_SUCCESS;
}

long EnumValue(RegRoot root, const std::vector<std::string>& key, uint32_t index, std::string* name,
               uint32_t* type, std::string* data) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  const RegistryTree::Key* k = s.Tree().Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  // Values come in the order in which they were first set, as setting one again does not move it.
  const RegistryTree::Value& v = k->values[index];
  *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.data;
  return ERROR_SUCCESS;
}

}  // namespace registry
}  // namespace qelv
