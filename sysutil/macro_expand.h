// Path and value templates: "$(" ... ")" tokens for the Windows folders,
// the product's folder, registry values, environment variables and INI
// entries, replaced by what they stand for. A lookup that fails leaves
// "%NOTFOUND%" (or, for some kinds, the empty text) in the token's place.
#pragma once

#include "framework/cstring.h"

// An expansion holds at most this many characters; a longer value is cut.
constexpr int kMaxTokenExpansion = 260;
// Registry values and INI entries are read into buffers of these sizes; a
// registry value that does not fit counts as missing.
constexpr unsigned kRegistryValueBytes = 1024;
constexpr unsigned kIniEntryBytes = 2048;
// ExpandMacros stops after this many passes, and before a pass that would
// make the text longer than kMaxExpandedText (and longer than it was); the
// tokens not yet expanded then stay as they are.
constexpr int kMaxExpandPasses = 64;
constexpr int kMaxExpandedText = 64 * 1024;

extern const char kNotFoundMarker[];  // "%NOTFOUND%"

// The text with its tokens expanded, pass after pass, until a pass
// changes nothing or a bound above is reached.
CString ExpandMacros(const CString& text);

// One pass: the first token of the first kind (in priority order) that
// occurs in the text, expanded; the text unchanged when no kind occurs, or
// when the token is a registry or INI one without its closing ")".
CString ExpandFirstMacro(const CString& text);
