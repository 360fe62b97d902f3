// How an entry point leaves the module: C linkage, visible by its own name.
#pragma once

#ifdef _WIN32
// The DLL's .def file names and numbers the exports.
#define QELV_EXPORT extern "C"
#else
#define QELV_EXPORT extern "C" __attribute__((visibility("default")))
#endif
