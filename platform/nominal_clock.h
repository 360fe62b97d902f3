// The machine's nominal clock as Linux tells it. The registry's "~MHz" and
// qelvcheck's WMI MaxClockSpeed both read cpufreq here, so the two round
// the same kHz value to the same MHz.
#pragma once

#include <string>

namespace qelv {

constexpr const char* kCpufreqDir = "/sys/devices/system/cpu/cpu0/cpufreq";
constexpr const char* kCpuinfoFile = "/proc/cpuinfo";

// kHz to the nearest MHz (a half rounds up).
unsigned KhzToMhz(unsigned long long khz);

// The first of base_frequency and cpuinfo_max_freq in dir that holds a
// clock (kHz, above 0 and at most 10^9), in MHz; 0 when neither does.
unsigned CpufreqClockMhz(const std::string& dir = kCpufreqDir);

// The first "cpu MHz" line of a cpuinfo file, rounded; 0 when absent or
// implausible.
unsigned CpuinfoClockMhz(const std::string& file = kCpuinfoFile);

// The registry's order: cpufreq, else /proc/cpuinfo; 0 when neither knows.
unsigned MachineNominalClockMhz();

}  // namespace qelv
