// Hexadecimal texts to numbers and bytes, and a hex dump with an address
// column, sixteen byte columns and a character column.
#pragma once

#include "framework/cstring.h"
#include "platform/win_types.h"

// Exactly two hex digits (either case); another character counts 0, another
// length gives 0.
BYTE HexPairToByte(CString text);
// Up to four or eight hex digits, left-padded with "0"; longer gives 0.
WORD HexToWord(CString text);
DWORD HexToDword(CString text);
// One byte per digit pair in text order (an odd text gets a leading "0").
// Returns the bytes written, or -1 with nothing written when they do not
// fit.
int HexToBytes(CString text, BYTE* buffer, int buffer_size);
// Eight hex digits as a little-endian 32-bit number into four bytes; any
// other length writes nothing.
void HexToBytesReversed(CString text, BYTE* buffer);
// "0x" and hex digits, or a decimal number as atol reads it (clamped to
// the 32-bit range).
DWORD ParseNumber(CString text);

// Dumps count bytes of data from data[start] into buffer as whole lines,
// each with its line end, and the terminator. With the header: nothing is
// written when the capacity holds fewer than three lines; otherwise the two
// header lines and the rows that fit. Returns 0 when every byte was dumped,
// otherwise a size estimate; once the header is written, the estimate for
// the whole text less the bytes dumped.
// Without the header the rows start at once, as many as fit; 0 when all
// did, else the size estimate. Negative counts and starts count as 0.
int HexDump(char* buffer, int capacity, const BYTE* data, int start, int count, BOOL crlf, const char* prefix,
            BOOL header);
int HexDumpBlock(char* buffer, int capacity, const BYTE* data, int count, BOOL crlf, const char* prefix);
