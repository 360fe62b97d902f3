// The platform settings the commands honour as the report does: the
// emulated Windows (QELV_OS_VERSION), the registry files (--registry, else
// QELV_REGISTRY) and drive C (QELV_DRIVE_C, which the platform reads).
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/inputs.h"

namespace qelv::host {

// --registry FILE, repeatable.
void AddRegistryOption(CLI::App& app, std::vector<std::string>* files);

// Checks QELV_OS_VERSION and the registry files and hands the files'
// checked bytes to the platform. 0; 2 after the usage line for an empty
// file name; 1 after the one line that says what is wrong.
int PrepareCommandSettings(const std::string& command, const std::vector<std::string>& registry_files,
                           HandedFiles* handed);

}  // namespace qelv::host
