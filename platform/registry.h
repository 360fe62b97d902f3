// The emulated registry as tests and the host reach it: the tree value
// (registry_tree.h) and the state with its services (registry_state.h).
#pragma once

#include "platform/registry_state.h"
#include "platform/registry_tree.h"
