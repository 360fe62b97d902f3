// The standard feature word (leaf 1 EDX) decoded into items. The entry
// point itself, GetCPUFeatureFlag, is one of the module's exports and is
// declared with them in module/exports.h.
#pragma once

#include "module/exports.h"
