// The module as the host sees it: a shared library loaded by absolute
// path and its six entry points.
#pragma once

#include <string>
#include <vector>

#include "base/host_services.h"
#include "platform/win_types.h"

class CInfoItem;

namespace qelv::host {

struct ModuleEntryPoints {
  int (*StartDLL)() = nullptr;
  void (*StopDLL)() = nullptr;
  const char* (*GetExtDLLVersion)() = nullptr;
  BOOL (*SetCTEntryPoint)
  (CT_SMBIOS_STRUCT_PROC, CT_SMBIOS_HANDLE_PROC, CT_SMBIOS_VERSION_PROC, CT_QUERY_WMI_PROC, CT_SERVICE_PROC,
   CT_SERVICE_PROC) = nullptr;
  CInfoItem* (*GetCPUInfo)() = nullptr;
  CInfoItem* (*GetCPUFeatureFlag)(DWORD, int, CInfoItem*) = nullptr;
};

class LoadedModule {
 public:
  LoadedModule() = default;
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // False with a one-line reason when the file is no loadable module. An
  // empty path loads the default module (FindDefaultModule).
  bool Load(const std::string& path, std::string* error);
  const ModuleEntryPoints& entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  ModuleEntryPoints entry_;
};

// Where the module is looked for when none is given, in order: beside the
// running program (a build tree), then ../lib/qelvcpu/ from the program's real
// folder (an installation, e.g. /usr/local/bin and /usr/local/lib/qelvcpu).
std::vector<std::string> ModuleSearchPaths();

// The first of ModuleSearchPaths() that is a readable file. Else empty, and
// *error (when given) is "no module found (looked for A and B); give one
// with --module PATH".
std::string FindDefaultModule(std::string* error);

// FindDefaultModule without the reason: empty when none is found.
std::string DefaultModulePath();

}  // namespace qelv::host
