// What the commands beside the report share: their argument parsing with
// CLI11 and their one-line messages.
#pragma once

#include <initializer_list>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json_fwd.hpp>

namespace qelv::host {

// Parses argv (argv[0] the command's name) with app. Returns -1 to go on,
// 0 after printing the help, 2 after a usage error, said in one line
// "qelvcheck: WHAT (see qelvcheck NAME --help)".
int ParseCommandArgs(CLI::App& app, int argc, char** argv);

// A usage error of command name: the line above, status 2.
int CommandUsage(const std::string& name, const std::string& what);
// A failure: "qelvcheck: WHAT", status 1.
int CommandFail(const std::string& what);

// False (after the usage line) when value is none of allowed.
bool CommandOneOf(const std::string& name, const char* option, const std::string& value,
                  std::initializer_list<const char*> allowed);

// Writes bytes to standard output; false (after the failure line) when
// they did not all get there.
bool CommandWrite(const std::string& bytes);

// A command's JSON output: indented by two, invalid UTF-8 replaced, one
// line break at the end.
std::string CommandJson(const nlohmann::ordered_json& value);

}  // namespace qelv::host
