// The platform's own "system libraries": tables of the functions it
// implements, answered by LoadLibraryA/GetProcAddress under a .DLL name.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace qelv {

struct ExportEntry {
  const char* name;  // null ends the table
  FARPROC proc;
};

struct ExportTable {
  const char* name;  // for example "KERNEL32.DLL"
  const ExportEntry* entries;
};

void RegisterExportTable(const ExportTable* table);
// KERNEL32.DLL, USER32.DLL and ADVAPI32.DLL (system_tables.cpp).
const ExportTable* SystemTables(size_t* count);

}  // namespace qelv
