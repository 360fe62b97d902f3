// The platform's table of languages: for each language identifier we
// answer, its English name and its name in its own language.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace qelv {

struct LanguageName {
  LANGID id;
  const char16_t* english;
  const char16_t* native;
};

// A name of the table in the ANSI code page.
std::string LanguageNameCp932(const char16_t* name);

// The entry of a language identifier: exact, or for a primary language
// alone (sublanguage 0) that language's main entry; the system's defaults
// (0x0000, 0x0400, 0x0800) are Japanese, the emulated system's language.
// Null when we do not know the identifier.
const LanguageName* FindLanguageName(LANGID id);

}  // namespace qelv
