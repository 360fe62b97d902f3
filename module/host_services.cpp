/*
 * Holds the table of host functions and gives the module one guarded call for each.
 * SetCTEntryPoint fills the table; a slot that is still empty, or was given as null, makes its
 * wrapper return null or 0 instead of calling through it. Callers need no check before a call,
 * only of the result.
 */
#include "module/host_services.h"

#include "module/exports.h"

HostServiceTable g_hostServices = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

BOOL SetCTEntryPoint(CT_SMBIOS_STRUCT_PROC smbios_struct, CT_SMBIOS_HANDLE_PROC smbios_by_handle,
                     CT_SMBIOS_VERSION_PROC smbios_version, CT_QUERY_WMI_PROC query_wmi, CT_SERVICE_PROC service5,
                     CT_SERVICE_PROC service6) {
  // The values go in by position, and service5 and service6 share one type, so a swapped pair
  // would still compile.
  g_hostServices = {smbios_struct, smbios_by_handle, smbios_version, query_wmi, service5, service6};
  return TRUE;
}

const BYTE* CT_GetSMBIOSStruct(BYTE type, int instance) {
  if (g_hostServices.smbios_struct == nullptr) return nullptr;
  return static_cast<const BYTE*>(g_hostServices.smbios_struct(type, instance));
}

const BYTE* CT_GetSMBIOSStructByHandle(WORD handle) {
  if (g_hostServices.smbios_by_handle == nullptr) return nullptr;
  return static_cast<const BYTE*>(g_hostServices.smbios_by_handle(handle));
}

int CT_GetSMBIOSVersion(BYTE* major, BYTE* minor) {
  // This 0 leaves *major and *minor unwritten.
  if (g_hostServices.smbios_version == nullptr) return 0;
  return g_hostServices.smbios_version(major, minor);
}

CInfoItem* CT_QueryWMI(CString first, CString class_name, int value) {
  if (g_hostServices.query_wmi == nullptr) return nullptr;
  return g_hostServices.query_wmi(first, class_name, value);
}

int CT_Service5(int a, int b, int c, int d, int e) {
  return g_hostServices.service5 == nullptr ? 0 : g_hostServices.service5(a, b, c, d, e);
}

int CT_Service6(int a, int b, int c, int d, int e) {
  return g_hostServices.service6 == nullptr ? 0 : g_hostServices.service6(a, b, c, d, e);
}
