// Cutting texts into fields at a separator, optionally honouring quotes,
// and pulling quoted texts out of a value. Outputs go to caller buffers of
// a capacity in bytes, terminator included, cut to capacity - 1 bytes.
#pragma once

#include "platform/win_types.h"

// Results of the field functions besides a count.
enum : int {
  FIELD_EMPTY_TEXT = -1,   // empty text (GetQuotedText: also an index past the count)
  FIELD_COPY_FAILED = -2,  // no buffer to copy the chosen field into
};

// ReplaceAll of the text, cut to the capacity; always 1. A capacity below
// 1 leaves the buffer as it was.
int ReplaceAllToBuffer(const char* text, const char* search, const char* replacement, char* buffer, int capacity);

// Fields between occurrences of separator, each trimmed; a rest after the
// last separator is a field when it is not empty. Returns the number of
// fields and copies the one at index when 0 <= index < count; any other
// index leaves the buffer as it was. An empty separator occurs nowhere.
int GetDelimitedField(const char* text, const char* separator, int index, char* buffer, int capacity);

// As GetDelimitedField on the trimmed text, but a separator between a pair
// of quotes does not split, and such a field loses its quotes. Once no
// separator is left, the rest is the last field as it stands (trimmed,
// also when empty); a quoted field that ends the text is the last field.
int GetQuotedDelimitedField(const char* text, const char* separator, const char* quote, int index, char* buffer,
                            int capacity);

// The texts between pairs of double quotes; an unpaired last quote adds
// nothing. Returns their number, or FIELD_EMPTY_TEXT for an empty text or
// an index at or past the count.
int GetQuotedText(const char* text, int index, char* buffer, int capacity);
