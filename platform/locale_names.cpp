/*
 * Answers GetLocaleInfoA for two facts about a language, its English name and its name in its own
 * language, from a fixed table. A call checks its buffer arguments, turns the locale into a table
 * entry with FindLanguageName, picks one of the entry's two UTF-16 names and converts it with
 * LanguageNameCp932 before it measures or copies. The table is constant and nothing is cached, so
 * the calls here share only the thread's last error, which GetLocaleInfoA sets on each way out.
 */
#include "platform/locale_names.h"

#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/win_kernel.h"
#include "platform/win_locale.h"

namespace qelv {
namespace {

// Sorted by identifier. The names a language gives itself, as Windows
// names them, in UTF-16 as Windows keeps them: in CP932 each character
// it lacks (Arabic, Thai, ...) becomes one '?', as on a Japanese Windows.
const LanguageName kLanguages[] = {
    {0x0004, u"Chinese (Simplified)", u"中文(简体)"},
    {0x007F, u"Invariant Language", u"Invariant Language"},
    {0x0401, u"Arabic", u"العربية"},
    {0x0402, u"Bulgarian", u"български"},
    {0x0403, u"Catalan", u"català"},
    {0x0404, u"Chinese (Traditional)", u"中文(繁體)"},
    {0x0405, u"Czech", u"čeština"},
    {0x0406, u"Danish", u"dansk"},
    {0x0407, u"German", u"Deutsch"},
    {0x0408, u"Greek", u"Ελληνικά"},
    {0x0409, u"English", u"English"},
    {0x040A, u"Spanish", u"español"},
    {0x040B, u"Finnish", u"suomi"},
    {0x040C, u"French", u"français"},
    {0x040D, u"Hebrew", u"עברית"},
    {0x040E, u"Hungarian", u"magyar"},
    {0x040F, u"Icelandic", u"íslenska"},
    {0x0410, u"Italian", u"italiano"},
    {0x0411, u"Japanese", u"日本語"},
    {0x0412, u"Korean", u"한국어"},
    {0x0413, u"Dutch", u"Nederlands"},
    {0x0414, u"Norwegian (Bokmål)", u"norsk bokmål"},
    {0x0415, u"Polish", u"polski"},
    {0x0416, u"Portuguese", u"português"},
    {0x0417, u"Romansh", u"Rumantsch"},
    {0x0418, u"Romanian", u"română"},
    {0x0419, u"Russian", u"русский"},
    {0x041A, u"Croatian", u"hrvatski"},
    {0x041B, u"Slovak", u"slovenčina"},
    {0x041C, u"Albanian", u"shqip"},
    {0x041D, u"Swedish", u"svenska"},
    {0x041E, u"Thai", u"ไทย"},
    {0x041F, u"Turkish", u"Türkçe"},
    {0x0420, u"Urdu", u"اُردو"},
    {0x0421, u"Indonesian", u"Indonesia"},
    {0x0422, u"Ukrainian", u"українська"},
    {0x0423, u"Belarusian", u"беларуская"},
    {0x0424, u"Slovenian", u"slovenščina"},
    {0x0425, u"Estonian", u"eesti"},
    {0x0426, u"Latvian", u"latviešu"},
    {0x0427, u"Lithuanian", u"lietuvių"},
    {0x0429, u"Persian", u"فارسی"},
    {0x042A, u"Vietnamese", u"Tiếng Việt"},
    {0x042B, u"Armenian", u"Հայերեն"},
    {0x042D, u"Basque", u"euskara"},
    {0x042F, u"Macedonian", u"македонски"},
    {0x0436, u"Afrikaans", u"Afrikaans"},
    {0x0437, u"Georgian", u"ქართული"},
    {0x0438, u"Faroese", u"føroyskt"},
    {0x0439, u"Hindi", u"हिंदी"},
    {0x043E, u"Malay", u"Melayu"},
    {0x043F, u"Kazakh", u"қазақ тілі"},
    {0x0441, u"Kiswahili", u"Kiswahili"},
    {0x0443, u"Uzbek", u"o'zbek"},
    {0x0445, u"Bangla", u"বাংলা"},
    {0x0449, u"Tamil", u"தமிழ்"},
    {0x0456, u"Galician", u"galego"},
    {0x045B, u"Sinhala", u"සිංහල"},
    {0x0464, u"Filipino", u"Filipino"},
    {0x0801, u"Arabic", u"العربية"},
    {0x0804, u"Chinese (Simplified)", u"中文(简体)"},
    {0x0807, u"German", u"Deutsch"},
    {0x0809, u"English", u"English"},
    {0x080A, u"Spanish", u"español"},
    {0x080C, u"French", u"français"},
    {0x0810, u"Italian", u"italiano"},
    {0x0813, u"Dutch", u"Nederlands"},
    {0x0814, u"Norwegian (Nynorsk)", u"norsk nynorsk"},
    {0x0816, u"Portuguese", u"português"},
    {0x0818, u"Romanian", u"română"},
    {0x081A, u"Serbian (Latin)", u"srpski"},
    {0x0C01, u"Arabic", u"العربية"},
    {0x0C04, u"Chinese (Traditional)", u"中文(繁體)"},
    {0x0C07, u"German", u"Deutsch"},
    {0x0C09, u"English", u"English"},
    {0x0C0A, u"Spanish", u"español"},
    {0x0C0C, u"French", u"français"},
    {0x0C1A, u"Serbian (Cyrillic)", u"српски"},
    {0x1004, u"Chinese (Simplified)", u"中文(简体)"},
    {0x1007, u"German", u"Deutsch"},
    {0x1009, u"English", u"English"},
    {0x100C, u"French", u"français"},
    {0x101A, u"Croatian", u"hrvatski"},
    {0x1404, u"Chinese (Traditional)", u"中文(繁體)"},
    {0x1407, u"German", u"Deutsch"},
    {0x1409, u"English", u"English"},
    {0x140C, u"French", u"français"},
    {0x141A, u"Bosnian (Latin)", u"bosanski"},
    {0x1809, u"English", u"English"},
    {0x1C09, u"English", u"English"},
    {0x2009, u"English", u"English"},
    {0x241A, u"Serbian (Latin)", u"srpski"},
    {0x281A, u"Serbian (Cyrillic)", u"српски"},
    {0x7C04, u"Chinese (Traditional)", u"中文(繁體)"},
};

}  // namespace

// The name must be non-null and end in a zero unit, since the loop stops only there.
std::string LanguageNameCp932(const char16_t* name) {
  std::string utf16le;
  for (const char16_t* p = name; *p != 0; ++p) {
    // Low byte first, whatever the host's byte order: U+65E5 goes in as E5 65. An ASCII letter
    // leaves a zero byte ('E' is 45 00), so the buffer has to travel as a std::string with its
    // length, not as a C string.
    utf16le += static_cast<char>(*p & 0xFF);
    utf16le += static_cast<char>(*p >> 8);
  }
  return Utf16leToCp932(utf16le);
}

const LanguageName* FindLanguageName(LANGID id) {
  // Done ahead of both searches: no entry has primary language 0, so without this step these three
  // identifiers would end as null.
  if (id == 0x0000 || id == 0x0400 || id == 0x0800) id = 0x0411;
  for (const LanguageName& l : kLanguages) {
    if (l.id == id) return &l;
  }
  // Only an identifier with no sublanguage bits gets this second search. An unlisted region is not
  // replaced by a relative: 0x2409 has sublanguage 9 and gives null, although English is in the
  // table.
  if ((id >> 10) == 0) {
    // A language without its region: the first region we know for it.
    for (const LanguageName& l : kLanguages) {
      // The table's order decides here: 0x001A meets 0x041A (Croatian) before 0x081A (Serbian),
      // and 0x0009 gives 0x0409. An entry put in out of order could change these answers.
      if ((l.id & 0x3FF) == id && (l.id >> 10) != 0) return &l;
    }
  }
  return nullptr;
}

}  // namespace qelv

// Returns the byte count with the ending zero, so a success is at least 1 and 0 always means
// failure.
int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int cch) {
  // A null buffer is accepted only with cch 0, the call that asks for the size.
  if (cch < 0 || (cch > 0 && data == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A sort order other than the default is not one we keep.
  const qelv::LanguageName* language = (locale >> 16) == 0 ? qelv::FindLanguageName(LANGIDFROMLCID(locale)) : nullptr;
  if (language == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  // These two modifiers do not change the answer, so they are masked off; any other modifier bit
  // stays in, matches no case and ends in ERROR_INVALID_FLAGS.
  switch (type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) {
    case LOCALE_SNATIVELANGNAME:
      text = qelv::LanguageNameCp932(language->native);
      break;
    case LOCALE_SENGLANGUAGE:
      text = qelv::LanguageNameCp932(language->english);
      break;
    default:
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
  }
  // Counted in CP932 bytes, not characters: the three characters of the Japanese native name take
  // 6 bytes, so needed is 7.
  int needed = static_cast<int>(text.size()) + 1;
  if (cch == 0) {
    SetLastError(ERROR_SUCCESS);
    return needed;
  }
  // A short buffer is left untouched, with no cut-off text: "Japanese" needs 9, so cch 8 fails.
  if (cch < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The length includes the zero that c_str() guarantees after the text, so the caller's string is
  // terminated.
  std::memcpy(data, text.c_str(), static_cast<size_t>(needed));
  SetLastError(ERROR_SUCCESS);
  return needed;
}
