// The keys the emulated registry starts from, before any file or change:
// HARDWARE\DESCRIPTION\System\CentralProcessor\N of the active processor,
// ProductOptions of the emulated identity, and the version, shell-folder
// and program-files values of a default installation.
#pragma once

#include "platform/processor.h"
#include "platform/registry_tree.h"

namespace qelv::registry {

// What the built-in processor keys were made from; a change (a test
// installing another processor) makes them again.
struct ProcessorFacts {
  int probe = 0;
  unsigned count = 0;
  unsigned mhz = 0;
  CpuidRegs leaf0, leaf1, ext0, brand[3];
  bool operator==(const ProcessorFacts& o) const {
    return probe == o.probe && count == o.count && mhz == o.mhz && leaf0 == o.leaf0 && leaf1 == o.leaf1 &&
           ext0 == o.ext0 && brand[0] == o.brand[0] && brand[1] == o.brand[1] && brand[2] == o.brand[2];
  }
  bool operator!=(const ProcessorFacts& o) const { return !(*this == o); }
};

// The facts of the active processor as they are now.
ProcessorFacts ReadProcessorFacts();

// Adds the built-in keys to the tree.
void AddBuiltinKeys(RegistryTree* tree, const ProcessorFacts& facts);

}  // namespace qelv::registry
