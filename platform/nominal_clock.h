// The machine's nominal clock as Linux tells it, in one place: the
// registry's "~MHz" and qelvcheck's WMI MaxClockSpeed both take it from
// here, so the two round the same value to the same MHz.
#pragma once

#include <string>
#include <string_view>

namespace qelv {

constexpr const char* kCpufreqDir = "/sys/devices/system/cpu/cpu0/cpufreq";
constexpr const char* kCpuinfoFile = "/proc/cpuinfo";

// kHz to the nearest MHz (a half rounds up).
unsigned KhzToMhz(unsigned long long khz);

// The first of base_frequency and cpuinfo_max_freq in dir that holds a
// clock (kHz, above 0 and at most 10^9), in MHz; 0 when neither does.
unsigned CpufreqClockMhz(const std::string& dir = kCpufreqDir);

// The first processor's "cpu MHz" in a cpuinfo file, rounded; 0 when
// absent or implausible. Only that processor's lines are read.
unsigned CpuinfoClockMhz(const std::string& file = kCpuinfoFile);

// The same "cpu MHz", but only when the first processor's flags name both
// constant_tsc and nonstop_tsc: then the kernel's figure is the rate of a
// counter that neither power states nor frequency changes alter, as good
// as a rated clock. 0 otherwise.
unsigned InvariantTscClockMhz(const std::string& file = kCpuinfoFile);
// Over cpuinfo text already read (the host reads the whole file anyway).
unsigned InvariantTscClockMhzOfText(std::string_view cpuinfo);

// The order of the sources: cpufreq, then the firmware's rated clock (the
// host's SMBIOS Max Speed; 0 where there is none), then the invariant
// counter's clock. 0 when none knows.
unsigned PickNominalClockMhz(unsigned cpufreq_mhz, unsigned firmware_mhz, unsigned invariant_tsc_mhz);

// This machine's clock for the registry: cpufreq, else the invariant
// counter's. /proc/cpuinfo is read only without cpufreq.
unsigned MachineNominalClockMhz();

}  // namespace qelv
