#include "host/commands.h"

#include <cstring>

#include "host/command_drivers.h"
#include "host/command_expand.h"
#include "host/command_files.h"
#include "host/command_model.h"
#include "host/command_os.h"

namespace qelv::host {
namespace {

struct Command {
  const char* name;
  CommandMain run;
};

// One line per command, in the order the help lists them.
const Command kCommands[] = {
    {"os", OsMain},
    {"expand", ExpandMain},
    {"files", FilesMain},
    {"drivers", DriversMain},
    {"model", ModelMain},
};

}  // namespace

CommandMain FindCommand(const char* name) {
  for (const Command& c : kCommands) {
    if (c.name != nullptr && std::strcmp(c.name, name) == 0) return c.run;
  }
  return nullptr;
}

}  // namespace qelv::host
