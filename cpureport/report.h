// The CPUID report: summary, feature flags, leaf dumps, vendor sections.
#pragma once

class CInfoItem;

// With withSummary the whole report named after the maker; without, the
// "CPU Feature" sub-tree hung below an SMBIOS socket.
CInfoItem* GetCPUInfoCore(int withSummary);
