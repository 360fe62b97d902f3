// How an entry point leaves the module: C linkage, visible by its own name.
#pragma once

#define QELV_EXPORT extern "C" __attribute__((visibility("default")))
