// Labels of the module's string table for the utilities: into one shared
// buffer, or as a framework string (LoadLabelString, of the module base).
#pragma once

#include "base/app.h"

constexpr int kSharedLabelBytes = 1024;

// The label in a module-wide buffer of kSharedLabelBytes (cut to 1023
// bytes, empty when the table lacks it). Every call overwrites what the
// previous one returned, whichever thread made it.
const char* LoadLabelShared(UINT id);
