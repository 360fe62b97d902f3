// The AMD and Cyrix extended leaves of the CPUID report.
#pragma once

class CInfoItem;

// For vendor "AuthenticAMD" or "CyrixInstead": appends to root the dump
// "Extended CPUID Functions" (when leaves beyond 0x80000007 exist) and then
// the vendor group, which is appended even when it stays empty.
void AddAmdCyrixSection(const char* vendor, CInfoItem* root);
