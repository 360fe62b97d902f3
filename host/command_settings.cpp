#include "host/command_settings.h"

#include <cstdlib>

#include "host/command_args.h"
#include "platform/os_identity.h"

namespace qelv::host {

void AddRegistryOption(CLI::App& app, std::vector<std::string>* files) {
  // One file a time, so that the templates after it stay templates.
  app.add_option("--registry", *files, "a .reg FILE to load into the registry (repeatable)")
      ->type_name("FILE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

int PrepareCommandSettings(const std::string& command, const std::vector<std::string>& registry_files,
                           HandedFiles* handed) {
  for (const std::string& f : registry_files) {
    if (f.empty()) return CommandUsage(command, "--registry: expected a file name, got an empty value");
  }
  const char* version = std::getenv("QELV_OS_VERSION");
  OsIdentity identity;
  std::string error;
  if (!ParseOsVersionSetting(version != nullptr ? version : "", &identity, &error)) return CommandFail(error);
  const char* listed = std::getenv("QELV_REGISTRY");
  const std::vector<std::string> files =
      registry_files.empty() ? SplitFileList(listed != nullptr ? listed : "") : registry_files;
  if (files.empty()) {
    unsetenv("QELV_REGISTRY");
  } else if (!HandRegistryFiles(files, handed, &error)) {
    return CommandFail(error);
  }
  return 0;
}

}  // namespace qelv::host
