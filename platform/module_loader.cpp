#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "platform/win_kernel.h"
#include "platform/win_module.h"
#include "platform/windows_path.h"

namespace {

// A loaded library: our handle object, counted like Win32 counts loads.
struct Library {
  HINSTANCE__ handle;
  void* dl = nullptr;  // null for the platform's own tables
  const qelv::ExportTable* table = nullptr;
  bool is_program = false;
  int refs = 0;
  // The running program's answers by name: what it exports does not change
  // while it runs, so each name is looked up once (a log line asks for
  // OutputLogDebug every time).
  std::map<std::string, void*, std::less<>> program_symbols;
};

// A folder as it was: a new entry in it moves its change time on.
struct FolderStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {}, ctime = {};
  bool operator==(const FolderStamp& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// What a bare name stands for. The answer depends only on the name, the
// program's path and the tables, so it is worked out once per name; a log
// line asks for the same two names every time.
struct Resolved {
  enum Kind { kTable, kFile, kProgram, kNone } kind = kNone;
  Library* table = nullptr;  // kTable
  std::string file;          // kFile: lib<name>.so, looked for in the two folders
  // kFile: the folders (program's, module's) that held no entry of that
  // name, each as it was then; while it stays so, the name is still missing.
  bool absent[2] = {false, false};
  FolderStamp absent_in[2];
};

struct Loader {
  std::mutex mutex;
  // The two folders a .DLL name is looked up in; they do not change while
  // the process runs.
  std::string program_path, program_dir, module_dir;
  // The two folders held open, so that looking for a library in them walks
  // one name, not the whole path, on every log line; -1 when they could
  // not be opened (the path is then used).
  int program_dir_fd = -1, module_dir_fd = -1;
  // Whether a folder's times tell every change: a local file system that
  // stamps changes in nanoseconds from the clock we read.
  bool exact_times[2] = {false, false};
  std::map<void*, Library*> by_dl;
  std::map<const qelv::ExportTable*, Library*> by_table;
  std::map<std::string, Resolved, std::less<>> resolved;
  // At exit (or when the module is unloaded) the records go; libraries
  // still loaded stay mapped until the process ends.
  ~Loader() {
    for (auto& e : by_dl) delete e.second;
    for (auto& e : by_table) delete e.second;
    for (int fd : {program_dir_fd, module_dir_fd}) {
      if (fd >= 0) close(fd);
    }
  }
};

std::string ModuleDir();
std::string DirName(const std::string& path);

int OpenFolder(const std::string& dir) { return open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool ExactTimes(int dir_fd) {
  struct statfs fs;
  if (dir_fd < 0 || fstatfs(dir_fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

void FillLoader(Loader* l) {
  l->program_path = qelv::ProgramPath();
  l->program_dir = DirName(l->program_path);
  l->module_dir = ModuleDir();
  l->program_dir_fd = OpenFolder(l->program_dir);
  if (l->module_dir != l->program_dir) l->module_dir_fd = OpenFolder(l->module_dir);
  l->exact_times[0] = ExactTimes(l->program_dir_fd);
  l->exact_times[1] = ExactTimes(l->module_dir_fd);
  size_t count = 0;
  const qelv::ExportTable* tables = qelv::SystemTables(&count);
  for (size_t i = 0; i < count; ++i) {
    auto* lib = new Library();
    lib->table = &tables[i];
    l->by_table[&tables[i]] = lib;
  }
}

Loader& TheLoader() {
  static Loader loader;
  static const bool filled = (FillLoader(&loader), true);
  (void)filled;
  return loader;
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ModuleDir() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] == '/') {
    return DirName(info.dli_fname);
  }
  return DirName(qelv::ProgramPath());
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::char_traits<char>::length(suffix);
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

HMODULE Retain(Library* lib) {
  ++lib->refs;
  SetLastError(ERROR_SUCCESS);
  return &lib->handle;
}

Library* FromHandle(HMODULE h) {
  Loader& l = TheLoader();
  for (auto& e : l.by_dl)
    if (&e.second->handle == h) return e.second;
  for (auto& e : l.by_table)
    if (&e.second->handle == h) return e.second;
  return nullptr;
}

// Whether a library file is there to load, looked up in a held folder.
bool Readable(int dir_fd, const std::string& dir, const std::string& file) {
  if (dir_fd >= 0) return faccessat(dir_fd, file.c_str(), R_OK, 0) == 0;
  return access((dir + "/" + file).c_str(), R_OK) == 0;
}

bool Stamp(int dir_fd, FolderStamp* stamp) {
  struct stat st;
  if (fstat(dir_fd, &st) != 0) return false;
  stamp->dev = st.st_dev;
  stamp->ino = st.st_ino;
  stamp->mtime = st.st_mtim;
  stamp->ctime = st.st_ctim;
  return true;
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Whether a held folder has no entry of the name at all: not even a link
// whose target could appear elsewhere, unseen in the folder's times.
bool NoEntry(int dir_fd, const std::string& file) {
  struct stat st;
  return fstatat(dir_fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// The running program's record, once made, stays: the program cannot be
// unloaded, so its dlopen reference and its answers are kept.
Library* g_program = nullptr;

HMODULE OpenDl(const std::string& path, bool is_program) {
  if (is_program && g_program != nullptr) return Retain(g_program);
  void* dl = is_program ? dlopen(nullptr, RTLD_NOW) : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) return nullptr;
  Loader& l = TheLoader();
  auto found = l.by_dl.find(dl);
  if (found != l.by_dl.end()) {
    dlclose(dl);  // we hold one dlopen reference per Library
    if (is_program) {
      found->second->is_program = true;
      g_program = found->second;
    }
    return Retain(found->second);
  }
  try {
    auto lib = std::make_unique<Library>();
    lib->dl = dl;
    lib->is_program = is_program;
    l.by_dl.emplace(dl, lib.get());
    if (is_program) g_program = lib.get();
    return Retain(lib.release());
  } catch (...) {
    dlclose(dl);
    throw;
  }
}

// The base address of the running program, to tell its own symbols from
// those of the libraries it uses.
int FirstObject(struct dl_phdr_info* info, size_t, void* data) {
  *static_cast<ElfW(Addr)*>(data) = info->dlpi_addr;
  return 1;
}

}  // namespace

namespace qelv {

void RegisterExportTable(const ExportTable* table) {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  Library*& lib = l.by_table[table];
  if (lib == nullptr) {
    lib = new Library();
    lib->table = table;
    l.resolved.clear();  // a name may now stand for this table
  }
}

}  // namespace qelv

namespace {

Resolved Resolve(const Loader& l, std::string_view name) {
  Resolved r;
  const std::string text(name);
  if (EndsWithNoCase(text, ".DLL")) {
    for (auto& e : l.by_table) {
      if (strcasecmp(e.first->name, text.c_str()) == 0) {
        r.kind = Resolved::kTable;
        r.table = e.second;
        return r;
      }
    }
    r.kind = Resolved::kFile;
    r.file = "lib" + Lower(text.substr(0, text.size() - 4)) + ".so";
    return r;
  }
  if (EndsWithNoCase(text, ".EXE")) {
    const std::string& program = l.program_path;
    std::string base = program.substr(program.rfind('/') + 1);
    std::string wanted = text.substr(0, text.size() - 4);
    if (!base.empty() && strcasecmp(base.c_str(), wanted.c_str()) == 0) r.kind = Resolved::kProgram;
  }
  return r;
}

// At most this many names are remembered; others are worked out each time.
constexpr size_t kMaxResolvedNames = 64;

// A miss is remembered with its folder as it was, and holds while the
// folder stays so: a log line asks for the missing core library every time,
// and one look at the folder's times costs less than a look for the name.
// The miss counts only when the folder last changed before the clock read
// ahead of the look, so that any later change, even within the same tick,
// stamps the folder with a newer time.
HMODULE OpenResolved(Loader& l, Resolved& r) {
  switch (r.kind) {
    case Resolved::kTable:
      return Retain(r.table);
    case Resolved::kFile:
      // Only the program's and the module's own folders: never the working
      // directory or a search path.
      for (int i = 0; i < 2; ++i) {
        const std::string& dir = i == 0 ? l.program_dir : l.module_dir;
        if (i == 1 && l.module_dir == l.program_dir) break;
        const int dir_fd = i == 0 ? l.program_dir_fd : l.module_dir_fd;
        struct timespec clock = {};
        FolderStamp now;
        const bool stamped = l.exact_times[i] && clock_gettime(CLOCK_REALTIME_COARSE, &clock) == 0 && Stamp(dir_fd, &now);
        if (stamped && r.absent[i] && r.absent_in[i] == now) continue;
        r.absent[i] = false;
        if (!Readable(dir_fd, dir, r.file)) {
          if (stamped && Before(now.ctime, clock) && Before(now.mtime, clock) && NoEntry(dir_fd, r.file)) {
            r.absent[i] = true;
            r.absent_in[i] = now;
          }
          continue;
        }
        if (HMODULE h = OpenDl(dir + "/" + r.file, false)) return h;
      }
      break;
    case Resolved::kProgram:
      if (HMODULE h = OpenDl(std::string(), true)) return h;
      break;
    case Resolved::kNone:
      break;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE FindOrLoad(LPCSTR name_in) {
  if (name_in == nullptr || *name_in == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string_view name(name_in);
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  const bool has_dir = name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
  if (!has_dir) {
    auto known = l.resolved.find(name);
    if (known != l.resolved.end()) return OpenResolved(l, known->second);
    Resolved r = Resolve(l, name);
    Resolved* use = &r;
    if (l.resolved.size() < kMaxResolvedNames) {
      try {
        use = &l.resolved.emplace(std::string(name), std::move(r)).first->second;
      } catch (const std::bad_alloc&) {
        // Not remembered for want of memory: worked out again next time.
      }
    }
    return OpenResolved(l, *use);
  }
  if (name[0] == '/') {
    if (HMODULE h = OpenDl(std::string(name), false)) return h;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

}  // namespace

// Never throws: a library that cannot be looked up for want of memory is
// not found, as the log sink expects.
HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  try {
    return FindOrLoad(name);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  Library* lib = FromHandle(module);
  if (lib == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (lib->table != nullptr) {
    for (const qelv::ExportEntry* e = lib->table->entries; e->name != nullptr; ++e) {
      if (std::strcmp(e->name, name) == 0) {
        SetLastError(ERROR_SUCCESS);
        return e->proc;
      }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = nullptr;
  auto known = lib->is_program ? lib->program_symbols.find(std::string_view(name)) : lib->program_symbols.end();
  if (known != lib->program_symbols.end()) {
    sym = known->second;
  } else {
    sym = dlsym(lib->dl, name);
    if (sym != nullptr && lib->is_program) {
      // Answer only with what the program itself exports.
      ElfW(Addr) base = 0;
      dl_iterate_phdr(FirstObject, &base);
      Dl_info info;
      if (dladdr(sym, &info) == 0 || reinterpret_cast<ElfW(Addr)>(info.dli_fbase) != base) sym = nullptr;
    }
    if (lib->is_program) {
      try {
        lib->program_symbols.emplace(name, sym);
      } catch (...) {
        // Not remembered for want of memory: looked up again next time.
      }
    }
  }
  if (sym == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<FARPROC>(sym);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  Library* lib = FromHandle(module);
  if (lib == nullptr || lib->refs <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--lib->refs == 0 && lib->dl != nullptr && !lib->is_program) {
    l.by_dl.erase(lib->dl);
    dlclose(lib->dl);
    delete lib;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
