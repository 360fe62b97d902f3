// The keys the emulated registry starts from, before any file or change:
// HARDWARE\DESCRIPTION\System\CentralProcessor\N of the active processor,
// ProductOptions and the version values of the emulated identity, the
// product's own InstallPath (the running program's folder), and the
// shell-folder and program-files values of a default installation.
#pragma once

#include "platform/os_identity.h"
#include "platform/processor.h"
#include "platform/registry_tree.h"

namespace qelv::registry {

// What the built-in processor keys were made from; a change (a test
// installing another processor) makes them again.
struct ProcessorFacts {
  int probe = 0;
  unsigned count = 0;
  bool clock_read = false;  // mhz was asked for; without it the keys have no "~MHz"
  unsigned mhz = 0;
  CpuidRegs leaf0, leaf1, ext0, brand[3];
  bool operator==(const ProcessorFacts& o) const {
    return probe == o.probe && count == o.count && clock_read == o.clock_read && mhz == o.mhz &&
           leaf0 == o.leaf0 && leaf1 == o.leaf1 && ext0 == o.ext0 && brand[0] == o.brand[0] &&
           brand[1] == o.brand[1] && brand[2] == o.brand[2];
  }
  bool operator!=(const ProcessorFacts& o) const { return !(*this == o); }
};

// The facts of the active processor as they are now; its clock only when
// with_clock is set.
ProcessorFacts ReadProcessorFacts(bool with_clock = true);

// Adds the built-in keys to the tree. install_path: the InstallPath text
// (a Z: path), none when empty.
void AddBuiltinKeys(RegistryTree* tree, const ProcessorFacts& facts, const OsIdentity& identity,
                    const std::string& install_path);

// The program's folder as the product records it, a Z: path.
std::string BuiltinInstallPath();

}  // namespace qelv::registry
