#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace qelv::host {

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool LoadedModule::Load(const std::string& path, std::string* error) {
  if (path.empty() || path[0] != '/') {
    *error = path + ": the module is loaded by absolute path";
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    *error = path + ": no such module";
    return false;
  }
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    *error = path + ": not a loadable module" + (why != nullptr ? std::string(" (") + why + ")" : std::string());
    return false;
  }
  auto bind = [this](const char* name, auto& slot) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle_, name));
    return slot != nullptr;
  };
  bool ok = bind("StartDLL", entry_.StartDLL) && bind("StopDLL", entry_.StopDLL) &&
            bind("GetExtDLLVersion", entry_.GetExtDLLVersion) && bind("SetCTEntryPoint", entry_.SetCTEntryPoint) &&
            bind("GetCPUInfo", entry_.GetCPUInfo) && bind("GetCPUFeatureFlag", entry_.GetCPUFeatureFlag);
  if (!ok) {
    *error = path + ": not a QELVCPU module (entry points missing)";
    dlclose(handle_);
    handle_ = nullptr;
    entry_ = ModuleEntryPoints();
    return false;
  }
  return true;
}

std::string DefaultModulePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "libqelvcpu.so";
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1) + "libqelvcpu.so";
}

}  // namespace qelv::host
