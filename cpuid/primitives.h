// The module's only access to the CPUID instruction. Each call probes the
// flag register again; nothing is kept between calls.
#pragma once

#include "platform/win_types.h"

// 1 when the processor executes CPUID; *maxLeaf receives EAX of leaf 0
// (0 without CPUID). *maxLeaf is always written.
BOOL HasCPUID(DWORD* maxLeaf);

// Executes one leaf (no sub-leaf; the leaf is not checked against the
// maximum). Without CPUID it returns 0 and leaves the outputs untouched.
BOOL ExecCPUID(DWORD leaf, DWORD* eax, DWORD* ebx, DWORD* ecx, DWORD* edx);

// The 4-bit base fields of leaf 1, the vendor text (17 bytes: 12 characters,
// four zeros, a terminator) and the leaf-1 feature word. Without CPUID the
// family is a code: 1 for an 80386, 2 for an 80486 without the ID flag.
// A leaf-1 family field of 0 reads as 3. Every output is always written.
BOOL GetCPUSignature(WORD* type, WORD* family, WORD* model, WORD* stepping, char* vendor, DWORD* features);
