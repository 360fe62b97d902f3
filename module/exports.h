// The six entry points of the module, with C linkage. GetCPUFeatureFlag
// lives with the feature flags, since the CPUID report calls it too.
#pragma once

#include "base/export.h"
#include "base/host_services.h"
#include "ident/feature_flags.h"

class CInfoItem;

QELV_EXPORT int StartDLL();
QELV_EXPORT void StopDLL();
QELV_EXPORT const char* GetExtDLLVersion();
QELV_EXPORT BOOL SetCTEntryPoint(CT_SMBIOS_STRUCT_PROC smbios_struct, CT_SMBIOS_HANDLE_PROC smbios_by_handle,
                                 CT_SMBIOS_VERSION_PROC smbios_version, CT_QUERY_WMI_PROC query_wmi,
                                 CT_SERVICE_PROC service5, CT_SERVICE_PROC service6);
QELV_EXPORT CInfoItem* GetCPUInfo();

// Module-wide state.
extern CInfoItem* g_pRootItem;
extern char g_szVersion[256];
