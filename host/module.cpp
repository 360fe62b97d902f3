/*
 * Finds the shared library, opens it and binds its entry points. Load takes the given path or asks
 * FindDefaultModule, which tries the places derived from the program's real location. It succeeds
 * only when every entry point was found, and on failure it leaves the object empty. The bound
 * pointers are valid only while the LoadedModule lives, since its destructor unloads the library.
 */
#include "host/module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelv::host {

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool LoadedModule::Load(const std::string& given, std::string* error) {
  const std::string path = given.empty() ? FindDefaultModule(error) : given;
  if (path.empty()) return false;
  // A bare name would make dlopen search the system's library folders, and a relative path would
  // depend on the current directory.
  if (path[0] != '/') {
    *error = path + ": the module is loaded by absolute path";
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    *error = path + ": no such module";
    return false;
  }
  // RTLD_NOW resolves the library's functions at once, so a missing one fails here with a reason
  // rather than at a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    *error = path + ": not a loadable module" + (why != nullptr ? std::string(" (") + why + ")" : std::string());
    return false;
  }
  // The cast takes its type from the slot itself, so the declarations in ModuleEntryPoints are the
  // only place the signatures are written. Nothing checks them against the library.
  auto bind = [this](const char* name, auto& slot) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle_, name));
    return slot != nullptr;
  };
  bool ok = bind("StartDLL", entry_.StartDLL) && bind("StopDLL", entry_.StopDLL) &&
            bind("GetExtDLLVersion", entry_.GetExtDLLVersion) && bind("SetCTEntryPoint", entry_.SetCTEntryPoint) &&
            bind("GetCPUInfo", entry_.GetCPUInfo) && bind("GetCPUFeatureFlag", entry_.GetCPUFeatureFlag);
  if (!ok) {
    *error = path + ": not a QELVCPU module (entry points missing)";
    // Resetting both members keeps the destructor from closing the handle again and leaves no
    // pointers into unloaded code.
    dlclose(handle_);
    handle_ = nullptr;
    entry_ = ModuleEntryPoints();
    return false;
  }
  return true;
}

namespace {

// The running program's folder with symlinks resolved, without the final
// slash ("" for "/"); the kernel's link already names the real file.
bool ProgramFolder(std::string* folder) {
  // readlink adds no terminator, so the string is built from the returned length.
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return false;
  std::string exe(buf, static_cast<size_t>(n));
  *folder = exe.substr(0, exe.rfind('/'));
  return true;
}

// stat follows links, so a link to a regular file counts, while a folder of that name does not.
bool IsReadableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::vector<std::string> ModuleSearchPaths() {
  std::string folder;
  if (!ProgramFolder(&folder)) return {};
  // The real folder has no "." or ".." and no links, so its parent is
  // the folder's text up to the last slash.
  const std::string parent = folder.substr(0, folder.rfind('/'));
  // For /usr/local/bin/qelvcheck, folder is /usr/local/bin and parent is /usr/local. For a program
  // in /bin the parent is empty, which still gives the absolute path /lib/qelvcpu/libqelvcpu.so.
  return {folder + "/libqelvcpu.so", parent + "/lib/qelvcpu/libqelvcpu.so"};
}

std::string FindDefaultModule(std::string* error) {
  const std::vector<std::string> paths = ModuleSearchPaths();
  for (const std::string& p : paths) {
    if (IsReadableFile(p)) return p;
  }
  if (error != nullptr) {
    std::string looked;
    for (size_t i = 0; i < paths.size(); ++i) {
      // Two paths read "A and B"; with three it would be "A, B and C".
      looked += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
    }
    *error = "no module found (" + (looked.empty() ? "the program's own folder is unknown" : "looked for " + looked) +
             "); give one with --module PATH";
  }
  return "";
}

std::string DefaultModulePath() { return FindDefaultModule(nullptr); }

}  // namespace qelv::host
