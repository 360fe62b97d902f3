#include "host/commands.h"

#include <cstring>

namespace qelv::host {
namespace {

struct Command {
  const char* name;
  CommandMain run;
};

// One line per command, in the order the help lists them.
const Command kCommands[] = {
    {nullptr, nullptr},
};

}  // namespace

CommandMain FindCommand(const char* name) {
  for (const Command& c : kCommands) {
    if (c.name != nullptr && std::strcmp(c.name, name) == 0) return c.run;
  }
  return nullptr;
}

}  // namespace qelv::host
