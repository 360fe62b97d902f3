// The Transmeta leaves of the CPUID report.
#pragma once

class CInfoItem;

// Appends to root the extended-leaf dump "CPUID Functions" (leaves from
// 0x80000005), the dump "Transmeta Extended CPUID Functions" (leaves from
// 0x80860008), each when such leaves exist, and last the vendor group.
void AddTransmetaSection(CInfoItem* root);
