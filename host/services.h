// The services qelvcheck lends the module: SMBIOS structures from a
// validated table and a Win32_Processor answer built by the host.
#pragma once

#include <string>

#include "base/host_services.h"
#include "host/smbios_table.h"
#include "host/tree_io.h"

namespace qelv::host {

enum class WmiMode { kAuto, kNone, kFixed };

struct WmiSettings {
  WmiMode mode = WmiMode::kAuto;
  int fixed_mhz = 0;
  bool simulated_processor = false;  // a CPUID dump is active
};

// Builds the Win32_Processor answer: one instance per socket with DeviceID,
// Name, Manufacturer, NumberOfLogicalProcessors and, when known,
// MaxClockSpeed. Null for kNone.
TreePtr BuildWmiProcessors(const WmiSettings& settings, const SmbiosTable& smbios);

// What the C entry points answer from; set before SetCTEntryPoint.
void InstallServices(const SmbiosTable* smbios, const WmiSettings& wmi);
void ReleaseServices();

extern "C" {
const void* HostGetSMBIOSStruct(int type, int instance);
const void* HostGetSMBIOSStructByHandle(int handle);
int HostGetSMBIOSVersion(BYTE* major, BYTE* minor);
CInfoItem* HostQueryWMI(const char* first, const char* class_name, int value);
int HostService(int a, int b, int c, int d, int e);
}

}  // namespace qelv::host
