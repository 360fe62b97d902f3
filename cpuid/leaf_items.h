// Small pieces the CPUID report sections share: logged leaf execution,
// raw-word and Yes/No children, texts spread over leaf registers.
#pragma once

#include <cstddef>
#include <memory>

#include "framework/cstring.h"
#include "platform/win_types.h"

class CInfoItem;

struct LeafRegisters {
  DWORD eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// One named bit of a register word.
struct BitName {
  DWORD mask;
  const char* name;
};

// Executes one leaf; the registers stay 0 when the processor has no CPUID.
LeafRegisters ExecLeaf(DWORD leaf);

// "QELVCPU:  EXEC 0x%08X" and the register line "QELVCPU:  -> EAX:... EDX:...".
void LogExecLine(DWORD leaf);
void LogRegisterLine(const LeafRegisters& r);

// Execution line, the leaf, register line.
LeafRegisters ExecLeafLogged(DWORD leaf);

// "0x%08X", the form of every raw register word in the report.
CString RegisterText(DWORD word);

// "Yes" when the bit is set, "No" when clear.
const char* YesNo(bool set);

// One Yes/No child per table row, in table order.
void AddBitChildren(CInfoItem* parent, DWORD word, const BitName* table, size_t count);
template <size_t N>
void AddBitChildren(CInfoItem* parent, DWORD word, const BitName (&table)[N]) {
  AddBitChildren(parent, word, table, N);
}

// The text held by EAX, EBX, ECX, EDX of `count` leaves from `first` on
// (each register's bytes lowest first), up to its first zero byte. Each
// leaf is announced with its execution line; registers are not logged.
CString ReadLeafText(DWORD first, int count);
