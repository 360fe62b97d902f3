// qelvcheck's commands beside the report, "qelvcheck NAME ARGS...": each
// reaches a part of the utility library from the command line.
#pragma once

namespace qelv::host {

// A command's main: argv[0] is the command's name. It returns the exit
// status (2 for a usage error, as the report's options do).
using CommandMain = int (*)(int argc, char** argv);

// The command called name, or null when there is none.
CommandMain FindCommand(const char* name);

}  // namespace qelv::host
