// Laying out texts as lines of bounded width in bytes; a double-byte
// character is never split between two lines.
#pragma once

#include <initializer_list>
#include <string>

#include "framework/arrays.h"
#include "framework/cstring.h"

// Empties lines and adds the text cut into pieces of at most width - 1
// bytes; returns the number of pieces. Every piece holds at least one
// character, so a width of 1 or less gives one character per piece.
int SplitIntoLines(CStringArray& lines, const CString& text, int width);

// Appends "label: text" lines of at most width - 1 bytes, continuation
// lines indented under the text. A label as wide as the width is split
// first. A carriage return and line feed show as "\n"; with escapes set,
// "\n" ends a line and "\\" stands for one backslash. A width too small
// for any text puts one character on each line. Adds at least one line.
void WrapLabelledText(CStringArray& lines, CString text, CString label, int width, BOOL escapes);

// The same behind a label of indent blanks, without escapes.
void WrapIndentedText(CStringArray& lines, const CString& text, int indent, int width);

// The lines of WrapLabelledText(lines, CString(), label, width, FALSE) and
// of WrapIndentedText, appended to out instead, each ended by a line feed
// and, as an array's line prints, up to its first zero byte.
void AppendLabelLine(std::string& out, const char* label, int len, int width);
void AppendIndentedText(std::string& out, const char* text, int len, int indent, int width);

// The parts one after another, each up to its first zero byte, as printf's
// "%s" writes them: the lines' own joins, without formatting.
CString JoinTexts(std::initializer_list<const char*> parts);
