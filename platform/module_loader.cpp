#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win_kernel.h"
#include "platform/win_module.h"

namespace {

// A loaded library: our handle object, counted like Win32 counts loads.
struct Library {
  HINSTANCE__ handle;
  void* dl = nullptr;  // null for the platform's own tables
  const qelv::ExportTable* table = nullptr;
  bool is_program = false;
  int refs = 0;
};

struct Loader {
  std::mutex mutex;
  // The two folders a .DLL name is looked up in; they do not change while
  // the process runs.
  std::string program_path, program_dir, module_dir;
  std::map<void*, Library*> by_dl;
  std::map<const qelv::ExportTable*, Library*> by_table;
  // At exit (or when the module is unloaded) the records go; libraries
  // still loaded stay mapped until the process ends.
  ~Loader() {
    for (auto& e : by_dl) delete e.second;
    for (auto& e : by_table) delete e.second;
  }
};

std::string ProgramPath();
std::string ModuleDir();
std::string DirName(const std::string& path);

void FillLoader(Loader* l) {
  l->program_path = ProgramPath();
  l->program_dir = DirName(l->program_path);
  l->module_dir = ModuleDir();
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

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

std::string ModuleDir() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] == '/') {
    return DirName(info.dli_fname);
  }
  return DirName(ProgramPath());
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

HMODULE OpenDl(const std::string& path, bool is_program) {
  void* dl = is_program ? dlopen(nullptr, RTLD_NOW) : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) return nullptr;
  Loader& l = TheLoader();
  auto found = l.by_dl.find(dl);
  if (found != l.by_dl.end()) {
    dlclose(dl);  // we hold one dlopen reference per Library
    return Retain(found->second);
  }
  try {
    auto lib = std::make_unique<Library>();
    lib->dl = dl;
    lib->is_program = is_program;
    l.by_dl.emplace(dl, lib.get());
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
  }
}

}  // namespace qelv

namespace {

HMODULE FindOrLoad(LPCSTR name_in) {
  if (name_in == nullptr || *name_in == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = name_in;
  Loader& l = TheLoader();
  std::lock_guard<std::mutex> lock(l.mutex);
  bool has_dir = name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
  if (!has_dir && EndsWithNoCase(name, ".DLL")) {
    for (auto& e : l.by_table) {
      if (strcasecmp(e.first->name, name.c_str()) == 0) return Retain(e.second);
    }
    // Only the program's and the module's own folders: never the working
    // directory or a search path.
    std::string file = "lib" + Lower(name.substr(0, name.size() - 4)) + ".so";
    for (const std::string* dir : {&l.program_dir, &l.module_dir}) {
      if (dir == &l.module_dir && l.module_dir == l.program_dir) break;
      std::string path = *dir + "/" + file;
      if (access(path.c_str(), R_OK) != 0) continue;
      if (HMODULE h = OpenDl(path, false)) return h;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!has_dir && EndsWithNoCase(name, ".EXE")) {
    const std::string& program = l.program_path;
    std::string base = program.substr(program.rfind('/') + 1);
    std::string wanted = name.substr(0, name.size() - 4);
    if (!base.empty() && strcasecmp(base.c_str(), wanted.c_str()) == 0) {
      if (HMODULE h = OpenDl(std::string(), true)) return h;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (name[0] == '/') {
    if (HMODULE h = OpenDl(name, false)) return h;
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
  void* sym = dlsym(lib->dl, name);
  if (sym != nullptr && lib->is_program) {
    // Answer only with what the program itself exports.
    ElfW(Addr) base = 0;
    dl_iterate_phdr(FirstObject, &base);
    Dl_info info;
    if (dladdr(sym, &info) == 0 || reinterpret_cast<ElfW(Addr)>(info.dli_fbase) != base) sym = nullptr;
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
  if (--lib->refs == 0 && lib->dl != nullptr) {
    l.by_dl.erase(lib->dl);
    dlclose(lib->dl);
    delete lib;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
