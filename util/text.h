// Small text helpers for texts from the system and from query results.
#pragma once

#include "platform/win_types.h"

// Position of the last backslash that is a character of its own (not the
// trail byte of a double-byte character), or -1.
int FindLastBackslash(const char* text);

// Start of the string with the zero-based index in a block of
// NUL-terminated strings; null when the block's size runs out first.
const char* GetNthStringInBlock(const char* block, int index, int block_size);

// First of count start positions in area where the pattern's bytes
// follow; area holds count - 1 + pattern_length bytes. Null when none
// matches or there is nothing to look for.
const BYTE* FindBytes(const void* area, const void* pattern, int count, int pattern_length);

// The text centred in 79 columns: (79 - length) / 2 blanks in front, cut to
// the capacity. Returns the length of what the buffer holds. The third
// argument is not used.
int CenterText(const char* text, char* buffer, int unused, int capacity);

// 1 when name and pattern match: equal length, or a trailing "*" on either
// for a prefix match; "." in either matches any one byte. Empty never
// matches.
int MatchWildcard(const char* name, const char* pattern);

// The text made safe for a markup file: & < > ' " as entities, control
// bytes and stray high bytes as blanks, double-byte characters unchanged.
// The buffer is cleared first; what does not fit whole is dropped.
// Always 1.
int EscapeMarkup(const char* text, char* buffer, int buffer_size);
