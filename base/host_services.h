// The host's service table: six entries lent through SetCTEntryPoint,
// reached through wrappers that answer "nothing" when an entry is absent.
#pragma once

#include "framework/cstring.h"
#include "platform/win_types.h"

class CInfoItem;

extern "C" {
// The wrappers widen BYTE and WORD arguments to int, so type arrives within 0..255 and handle
// within 0..65535.
typedef const void* (*CT_SMBIOS_STRUCT_PROC)(int type, int instance);
typedef const void* (*CT_SMBIOS_HANDLE_PROC)(int handle);
typedef int (*CT_SMBIOS_VERSION_PROC)(BYTE* major, BYTE* minor);
// The text pointers come from the wrapper's own CString parameters, which are gone once it
// returns; a host must copy what it keeps.
typedef CInfoItem* (*CT_QUERY_WMI_PROC)(const char* first, const char* class_name, int value);
typedef int (*CT_SERVICE_PROC)(int a, int b, int c, int d, int e);
}

// Each wrapper tests only its own entry, so the table may be partly filled.
struct HostServiceTable {
  CT_SMBIOS_STRUCT_PROC smbios_struct;
  CT_SMBIOS_HANDLE_PROC smbios_by_handle;
  CT_SMBIOS_VERSION_PROC smbios_version;
  CT_QUERY_WMI_PROC query_wmi;
  CT_SERVICE_PROC service5;
  CT_SERVICE_PROC service6;
};

extern HostServiceTable g_hostServices;

const BYTE* CT_GetSMBIOSStruct(BYTE type, int instance);
const BYTE* CT_GetSMBIOSStructByHandle(WORD handle);
int CT_GetSMBIOSVersion(BYTE* major, BYTE* minor);
CInfoItem* CT_QueryWMI(CString first, CString class_name, int value);
int CT_Service5(int a, int b, int c, int d, int e);
int CT_Service6(int a, int b, int c, int d, int e);
