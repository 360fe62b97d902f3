// The six entry points of the module, with C linkage.
#pragma once

#include "module/host_services.h"

#define QELV_EXPORT extern "C" __attribute__((visibility("default")))

class CInfoItem;

QELV_EXPORT int StartDLL();
QELV_EXPORT void StopDLL();
QELV_EXPORT const char* GetExtDLLVersion();
QELV_EXPORT BOOL SetCTEntryPoint(CT_SMBIOS_STRUCT_PROC smbios_struct, CT_SMBIOS_HANDLE_PROC smbios_by_handle,
                                 CT_SMBIOS_VERSION_PROC smbios_version, CT_QUERY_WMI_PROC query_wmi,
                                 CT_SERVICE_PROC service5, CT_SERVICE_PROC service6);
QELV_EXPORT CInfoItem* GetCPUInfo();
QELV_EXPORT CInfoItem* GetCPUFeatureFlag(DWORD features, int serial_number, CInfoItem* item);

// Module-wide state.
extern CInfoItem* g_pRootItem;
extern char g_szVersion[256];
