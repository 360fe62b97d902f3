/*
 * Keeps the one emulated registry of the running module behind a mutex. Its tree is made in
 * layers: the built-in keys, then the files named in the environment, then the changes made since.
 * The functions that touch it lock State::mu, get the tree from State::Tree, which loads or
 * rebuilds it when needed, and copy results out before unlocking. A change goes into the tree
 * first and then to State::Changed, because saving writes the tree as it stands. The mutex is not
 * recursive, so a function here that calls another locking one must not hold it.
 */
#include "platform/registry_state.h"

#include <cstdlib>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/file_read.h"
#include "platform/registry_builtin.h"
#include "platform/registry_tree.h"
#include "platform/win_registry.h"

namespace qelv::registry {
namespace {

// The registry's own text for a file it cannot read: the name alone, as
// EnvironmentErrors and ApplyRegFile promise.
bool ReadRegFile(const std::string& file, std::string* bytes, std::string* error) {
  if (ReadFileBytes(file, bytes, nullptr, kMaxRegFileBytes)) return true;
  if (error) *error = file + ": cannot be read";
  return false;
}

// Parses only what could be read, and the file name goes to the parser too.
bool ParseFile(const std::string& file, std::vector<RegOp>* ops, std::string* error) {
  std::string bytes;
  return ReadRegFile(file, &bytes, error) && ParseRegFile(bytes, file, ops, error);
}

// The methods do not lock; the caller holds mu from the call to Tree until it is done with the
// tree and every key pointer taken from it.
class State {
 public:
  std::mutex mu;

  // Fills the tree at first use, and again when the processor or the
  // emulated identity changed. The processors' clock (their "~MHz") can
  // take a machine long to learn, so it is read only for a use that could
  // see it; the tree is then made again with it, files and changes
  // replayed on top as after any change of processor.
  RegistryTree& Tree(bool clock_seen = true) {
    // Once wanted, the clock stays wanted until Reset. Otherwise uses with and without it would
    // see different facts in turn and rebuild the tree each time.
    clock_wanted_ = clock_wanted_ || clock_seen;
    ProcessorFacts now = ReadProcessorFacts(clock_wanted_);
    OsIdentity identity = CurrentOsIdentity();
    // Must come before Rebuild, which uses the file operations and the install path that Load
    // sets.
    if (!loaded_) Load();
    // A rebuild clears the tree, so key pointers from an earlier call are void. Callers therefore
    // call Tree first and Find afterwards.
    if (!built_ || now != facts_ || identity != identity_) Rebuild(now, identity);
    return tree_;
  }

  // save_file_ and install_path_ are not cleared here because the next use runs Load, which sets
  // both again from the environment as it is then.
  void Reset() {
    loaded_ = false;
    built_ = false;
    file_ops_.clear();
    file_errors_.clear();
    changes_.clear();
    save_error_.clear();
    clock_wanted_ = false;
    tree_.Clear();
  }

  const std::vector<std::string>& FileErrors() {
    // Called for its side effect: the first use loads the files and collects their errors.
    Tree();
    return file_errors_;
  }

  // Records a change so that a rebuild replays it, and saves; false when
  // the save failed (the change is kept all the same).
  bool Changed(const RegOp& op) {
    // The caller must already have applied op to the tree, since Save writes the tree and not the
    // list.
    changes_.push_back(op);
    return Save();
  }
  bool Changed(const std::vector<RegOp>& ops) {
    changes_.insert(changes_.end(), ops.begin(), ops.end());
    return Save();
  }

  std::string save_error() const { return save_error_; }

 private:
  void Load() {
    // Set before the work, so files that fail are not tried again at every use; they are read
    // again only after Reset.
    loaded_ = true;
    file_ops_.clear();
    file_errors_.clear();
    const char* list = std::getenv("QELV_REGISTRY");
    // Operations are gathered in list order, so where two files set the same value the later one
    // wins.
    for (const std::string& file : RegistryFileList(list ? list : "")) {
      std::vector<RegOp> ops;
      std::string error;
      // A file that fails adds its error and none of its operations, and the rest of the list is
      // still read.
      if (ParseFile(file, &ops, &error)) {
        file_ops_.insert(file_ops_.end(), ops.begin(), ops.end());
      } else {
        file_errors_.push_back(error);
      }
    }
    // An unset or empty variable means that changes are not saved.
    const char* save = std::getenv("QELV_REGISTRY_SAVE");
    save_file_ = save ? save : "";
    install_path_ = BuiltinInstallPath();
  }

  // The order of the layers is what lets a file override a built-in value and a change override
  // both.
  void Rebuild(const ProcessorFacts& facts, const OsIdentity& identity) {
    tree_.Clear();
    AddBuiltinKeys(&tree_, facts, identity, install_path_);
    tree_.Apply(file_ops_);
    tree_.Apply(changes_);
    facts_ = facts;
    identity_ = identity;
    built_ = true;
  }

  bool Save() {
    if (save_file_.empty()) return true;
    // Cleared first, so that LastSaveError speaks of the latest save and is empty after one that
    // worked.
    save_error_.clear();
    // The whole registry is written again for every change. Dump gets the same argument as in
    // ExportRegText(false), so the hardware keys stay out of the file.
    return qelv::WriteFileAtomically(save_file_, FormatRegFile(tree_.Dump(true)), &save_error_);
  }

  bool loaded_ = false;
  bool built_ = false;
  bool clock_wanted_ = false;
  RegistryTree tree_;
  ProcessorFacts facts_;
  OsIdentity identity_;
  std::string install_path_;
  std::vector<RegOp> file_ops_;
  std::vector<std::string> file_errors_;
  // Kept in the order made, because replaying a delete and a create the other way round would end
  // differently. The list grows until Reset.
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
std::vector<std::string> CanonicalPath(const RegistryTree& tree, RegRoot root, const std::vector<std::string>& path) {
  // Stops at the first part that does not exist and returns the shorter path, so callers make sure
  // that the key exists first.
  std::vector<std::string> out;
  const RegistryTree::Key* key = &tree.Root(root);
  for (const std::string& part : path) {
    key = key->FindSubkey(part);
    if (!key) break;
    out.push_back(key->name());
  }
  return out;
}

// Whether a use of the value named so could see a processor's clock.
bool ShowsClock(const std::string& value_name) { return UpperAsciiCp932(value_name) == "~MHZ"; }

}  // namespace

void ResetForTest() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  s.Reset();
}

std::vector<std::string> RegistryFileList(const std::string& list) {
  std::vector<std::string> files;
  size_t start = 0;
  // Empty entries are skipped: "a.reg::b.reg" gives two files and an empty list gives none. The
  // "<=" is harmless at the end, where the last round finds nothing to add.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) files.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return files;
}

std::vector<std::string> EnvironmentErrors() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.FileErrors();
}

bool ApplyRegText(const std::string& bytes, const std::string& name, std::string* error) {
  std::vector<RegOp> ops;
  std::string problem;
  // Parsed in full before the lock is taken, so text with an error in it changes nothing.
  if (!ParseRegFile(bytes, name, &ops, &problem)) {
    if (error) *error = problem;
    return false;
  }
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // The clock is asked for because the text may name a "~MHz" value.
  s.Tree().Apply(ops);
  s.Changed(ops);  // a failed save shows in LastSaveError
  return true;
}

bool ApplyRegFile(const std::string& file, std::string* error) {
  std::string bytes;
  return ReadRegFile(file, &bytes, error) && ApplyRegText(bytes, file, error);
}

bool GetValue(RegRoot root, const std::string& path, const std::string& name, uint32_t* type, std::string* data) {
  std::vector<std::string> parts;
  // An empty path means the root itself. Every kind of failure, from a bad path to a missing
  // value, comes out as false.
  if (!path.empty() && SplitSubKey(path.c_str(), &parts) != ERROR_SUCCESS) return false;
  return QueryValue(root, parts, name, type, data) == ERROR_SUCCESS;
}

bool KeyExists(RegRoot root, const std::string& path) {
  std::vector<std::string> parts, canonical;
  if (!path.empty() && SplitSubKey(path.c_str(), &parts) != ERROR_SUCCESS) return false;
  return OpenKey(root, {}, parts, &canonical) == ERROR_SUCCESS;
}

std::string ExportRegText(bool with_hardware) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // The flag is turned round because Dump is told whether to leave the hardware keys out.
  return FormatRegFile(s.Tree().Dump(!with_hardware));
}

bool SaveTo(const std::string& file, std::string* error) {
  // The text is made under the lock, but the file is written after its release. The error goes to
  // the caller and does not touch LastSaveError.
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

// Backslashes at the end are dropped, so "a\b\" means "a\b", while an empty part before a name, as
// in "a\\b" or "\a", gives ERROR_BAD_PATHNAME. On that error parts stays empty.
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
  RegistryTree& tree = s.Tree(false);
  // The base is looked up on its own to tell a handle whose key was deleted from a subkey that is
  // not there.
  if (!tree.Find(root, base)) return ERROR_KEY_DELETED;
  std::vector<std::string> path = Join(base, sub);
  if (!tree.Find(root, path)) return ERROR_FILE_NOT_FOUND;
  *canonical = CanonicalPath(tree, root, path);
  return ERROR_SUCCESS;
}

long CreateKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub, bool* created,
               std::vector<std::string>* canonical) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree(false);
  if (!tree.Find(root, base)) return ERROR_KEY_DELETED;
  std::vector<std::string> path = Join(base, sub);
  // Base and sub count together, and the check comes before Create so that a path too deep makes
  // nothing.
  if (path.size() > kMaxRegKeyDepth) return ERROR_INVALID_PARAMETER;
  bool made = false;
  tree.Create(root, path, &made);
  *created = made && !sub.empty();
  *canonical = CanonicalPath(tree, root, path);
  // One operation with the full path is recorded, however many parents were made on the way.
  // Opening an existing key records and saves nothing.
  if (*created) {
    RegOp op;
    op.kind = RegOp::kCreateKey;
    op.root = root;
    op.path = *canonical;
    if (!s.Changed(op)) return ERROR_REGISTRY_IO_FAILED;
  }
  return ERROR_SUCCESS;
}

long DeleteKey(RegRoot root, const std::vector<std::string>& base, const std::vector<std::string>& sub) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree(false);
  if (!tree.Find(root, base)) return ERROR_KEY_DELETED;
  std::vector<std::string> path = Join(base, sub);
  // An empty path is a root, which cannot be deleted.
  if (path.empty()) return ERROR_ACCESS_DENIED;
  const RegistryTree::Key* key = tree.Find(root, path);
  if (!key) return ERROR_FILE_NOT_FOUND;
  if (key->SubkeyCount() != 0) return ERROR_ACCESS_DENIED;
  RegOp op;
  op.kind = RegOp::kDeleteKey;
  op.root = root;
  // Taken before Remove, since afterwards the last name would no longer be found and the recorded
  // path would point at the parent.
  op.path = CanonicalPath(tree, root, path);
  tree.Remove(root, path);
  return s.Changed(op) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

long QueryValue(RegRoot root, const std::vector<std::string>& key, const std::string& name, uint32_t* type,
                std::string* data) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Only a query for "~MHz" pays for reading the clock.
  const RegistryTree::Key* k = s.Tree(ShowsClock(name)).Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  const RegValue* v = k->FindValue(name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  // Copied out while the lock is held, because the next change may move or free the stored value.
  if (type) *type = v->type;
  if (data) *data = v->data;
  return ERROR_SUCCESS;
}

long SetValue(RegRoot root, const std::vector<std::string>& key, const std::string& name, uint32_t type,
              const std::string& data) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree& tree = s.Tree(ShowsClock(name));
  RegistryTree::Key* k = tree.Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  tree.SetValue(k, name, type, data);
  RegOp op;
  op.kind = RegOp::kSetValue;
  op.root = root;
  op.path = CanonicalPath(tree, root, key);
  op.name = name;
  op.type = type;
  op.data = data;
  return s.Changed(op) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

long DeleteValue(RegRoot root, const std::vector<std::string>& key, const std::string& name) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Without the clock a built-in "~MHz" would not be in the tree, and deleting it would wrongly
  // find nothing.
  RegistryTree& tree = s.Tree(ShowsClock(name));
  RegistryTree::Key* k = tree.Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  // A value that is not there records no change and causes no save.
  if (!tree.DeleteValue(k, name)) return ERROR_FILE_NOT_FOUND;
  RegOp op;
  op.kind = RegOp::kDeleteValue;
  op.root = root;
  op.path = CanonicalPath(tree, root, key);
  op.name = name;
  return s.Changed(op) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

long QueryKeyInfo(RegRoot root, const std::vector<std::string>& key, KeyInfo* info) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Uses the clock because "~MHz" counts in the number of values and in their longest name and
  // data.
  RegistryTree::Key* k = s.Tree().Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  KeyInfo out;
  out.written = k->written();
  out.subkeys = static_cast<uint32_t>(k->SubkeyCount());
  for (size_t i = 0; i < k->SubkeyCount(); ++i) {
    // Lengths here are in bytes and do not count a terminating zero for names.
    const size_t n = k->SubkeyAt(i)->name().size();
    if (n > out.max_subkey_name) out.max_subkey_name = static_cast<uint32_t>(n);
  }
  out.values = static_cast<uint32_t>(k->ValueCount());
  for (size_t i = 0; i < k->ValueCount(); ++i) {
    const RegValue* v = k->ValueAt(i);
    if (v->name.size() > out.max_value_name) out.max_value_name = static_cast<uint32_t>(v->name.size());
    if (v->data.size() > out.max_value_data) out.max_value_data = static_cast<uint32_t>(v->data.size());
  }
  *info = out;
  return ERROR_SUCCESS;
}

long EnumKey(RegRoot root, const std::vector<std::string>& key, uint32_t index, std::string* name, uint64_t* written) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  RegistryTree::Key* k = s.Tree(false).Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  const RegistryTree::Key* sub = k->SubkeyAt(index);
  // Callers count the index up from 0 until this answer.
  if (!sub) return ERROR_NO_MORE_ITEMS;
  *name = sub->name();
  if (written) *written = sub->written();
  return ERROR_SUCCESS;
}

long EnumValue(RegRoot root, const std::vector<std::string>& key, uint32_t index, std::string* name, uint32_t* type,
               std::string* data) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Asks for the clock so that "~MHz" is listed from the first call on and does not turn up
  // halfway through a loop, shifting the positions.
  RegistryTree::Key* k = s.Tree().Find(root, key);
  if (!k) return ERROR_KEY_DELETED;
  const RegValue* v = k->ValueAt(index);
  if (!v) return ERROR_NO_MORE_ITEMS;
  *name = v->name;
  if (type) *type = v->type;
  if (data) *data = v->data;
  return ERROR_SUCCESS;
}

}  // namespace qelv::registry
