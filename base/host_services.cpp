/*
 * Forwards each request to the host function stored in g_hostServices, after testing that its
 * entry is set. A null entry yields a null pointer or 0, so the wrappers may be called before the
 * table is filled, but callers must handle that answer.
 */
#include "base/host_services.h"

HostServiceTable g_hostServices = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const BYTE* CT_GetSMBIOSStruct(BYTE type, int instance) {
  if (g_hostServices.smbios_struct == nullptr) return nullptr;
  return static_cast<const BYTE*>(g_hostServices.smbios_struct(type, instance));
}

const BYTE* CT_GetSMBIOSStructByHandle(WORD handle) {
  if (g_hostServices.smbios_by_handle == nullptr) return nullptr;
  return static_cast<const BYTE*>(g_hostServices.smbios_by_handle(handle));
}

// A missing entry returns 0 with *major and *minor unwritten, so callers should initialise them.
int CT_GetSMBIOSVersion(BYTE* major, BYTE* minor) {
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
