/*
 * Gives commands one shared way to take registry files and apply the platform settings. A command
 * adds the option before parsing, then passes the collected names to PrepareCommandSettings before
 * it asks the platform anything.
 */
#include "host/command_settings.h"

#include "host/command_args.h"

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
  // All names are checked before any file is opened, so a usage error leaves the environment
  // untouched.
  for (const std::string& f : registry_files) {
    if (f.empty()) return CommandUsage(command, "--registry: expected a file name, got an empty value");
  }
  std::string error;
  if (!PrepareIdentityAndRegistry(registry_files, handed, &error)) return CommandFail(error);
  return 0;
}

}  // namespace qelv::host
