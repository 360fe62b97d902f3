// GetLocaleInfoA's language names: CP932 at the interface, the sizes and
// errors of the A interface, and every language of Wine's version
// resources known.
#include "platform/locale_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/pe_resources.h"
#include "platform/version_info.h"
#include "platform/win_kernel.h"
#include "platform/win_locale.h"
#include "platform/win_version.h"

namespace qelv {
namespace {

// Gives "(none)" on failure, a text that is no language's name. The error is read before the
// length expectation can disturb it.
std::string NativeName(LCID locale, DWORD* error = nullptr) {
  char buf[128];
  SetLastError(0);
  int n = GetLocaleInfoA(locale, LOCALE_SNATIVELANGNAME, buf, sizeof buf);
  if (error != nullptr) *error = GetLastError();
  if (n == 0) return "(none)";
  // The returned count includes the closing NUL.
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf) + 1);
  return buf;
}

// Identifiers without a sublanguage, such as 0x0011 and 0x0007, answer with their main language,
// and the neutral, user default and system default ones answer in Japanese. The Arabic name has
// seven letters, none of them in CP932, hence seven question marks.
TEST(LocaleNames, NativeNamesInCp932) {
  struct Case {
    LCID locale;
    std::string cp932;
  } cases[] = {
      {0x0411, Utf8ToCp932("日本語")},
      {0x0409, "English"},
      {0x0809, "English"},
      {0x0407, "Deutsch"},
      {0x0419, Utf8ToCp932("русский")},
      {0x0404, Utf8ToCp932("中文(繁體)")},
      {0x0011, Utf8ToCp932("日本語")},
      {0x0007, "Deutsch"},
      {0x0000, Utf8ToCp932("日本語")},
      {0x0400, Utf8ToCp932("日本語")},
      {0x0800, Utf8ToCp932("日本語")},
      {MAKELCID(0x0411, SORT_DEFAULT), Utf8ToCp932("日本語")},
      // What CP932 lacks is one '?' a character, as a Japanese Windows shows it.
      {0x040C, "fran?ais"},
      {0x0C0A, "espa?ol"},
      {0x0408, Utf8ToCp932("Ελληνικ") + "?"},
      {0x0401, "???????"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeName(c.locale), c.cp932) << std::hex << c.locale;
}

TEST(LocaleNames, SizesAndErrors) {
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SNATIVELANGNAME, nullptr, 0), 7) << "three double-byte characters and NUL";
  // Four bytes where seven are needed: the call fails outright instead of returning a shortened
  // name.
  char small[4] = "xyz";
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SNATIVELANGNAME, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char buf[32];
  // The override flag must be masked off before the type is looked up; the answer is still
  // "English" and its NUL, 8 bytes.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SNATIVELANGNAME | LOCALE_NOUSEROVERRIDE, buf, sizeof buf), 8);
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SENGLANGUAGE, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "German");
  EXPECT_EQ(GetLocaleInfoA(0x0409, 0x5A, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // A null buffer is a size query only together with size 0; with any other size it is an error.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SNATIVELANGNAME, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Identifiers that name no Windows locale, and sorts we do not keep.
  for (LCID unknown : {0x8018u, 0x80A5u, 0x0001FFFFu, 0x00010411u, 0x03FFu}) {
    DWORD error = 0;
    EXPECT_EQ(NativeName(unknown, &error), "(none)") << std::hex << unknown;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << std::hex << unknown;
  }
}

// Every language Wine's version resources are held in, and every language
// of their translations, has a name, but for Wine's own identifiers that
// name no Windows locale.
TEST(LocaleNames, WineLanguages) {
  // These two may turn up in the resources; they are listed but excused from having a name, and
  // the sizes test expects them to be refused.
  const std::set<LANGID> not_windows = {0x8018, 0x80A5};
  std::set<LANGID> seen;
  for (const char* root : {"/usr/lib/x86_64-linux-gnu/wine", "/usr/lib/i386-linux-gnu/wine"}) {
    // With an error code instead of exceptions, a folder that does not exist merely ends the loop
    // before its first round.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      int fd = open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      pe::FileSource source(fd, it->file_size());
      pe::VersionResources found;
      // Files that are no PE image, or that hold no version resource, fail here and are passed
      // over.
      if (pe::FindVersionResources(source, &found) == ERROR_SUCCESS) {
        for (const pe::ResourceEntry& e : found.entries) {
          seen.insert(e.language);
          std::string bytes(e.size, '\0');
          ASSERT_TRUE(source.Read(e.offset, bytes.data(), bytes.size()));
          const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
          version::Value v;
          // A resource without a translation list still counts by the language it is stored under,
          // inserted above.
          if (!version::Find(data, bytes.size(), version::Encoding::kUtf16, "\\VarFileInfo\\Translation", &v)) continue;
          // Each entry is four bytes, a little-endian language and then a code page: 09 04 B0 04
          // gives 0x0409, and 0x04B0 is left aside. The bound drops an incomplete entry at the
          // end.
          for (uint32_t i = 0; i + 4 <= v.size; i += 4)
            seen.insert(static_cast<LANGID>(data[v.offset + i] | (data[v.offset + i + 1] << 8)));
        }
      }
      close(fd);
    }
  }
  // Nothing found means there was nothing to check, so the test is skipped rather than passed.
  if (seen.empty()) GTEST_SKIP() << "Wine's DLLs are not installed (Debian packages libwine, libwine:i386)";
  std::string listed;
  for (LANGID id : seen) {
    // A space, four hexadecimal digits and the NUL need six bytes; a LANGID has 16 bits and cannot
    // print longer.
    char hex[8];
    std::snprintf(hex, sizeof hex, " %04X", id);
    listed += hex;
    if (not_windows.count(id) == 0) {
      EXPECT_NE(FindLanguageName(id), nullptr) << std::hex << id;
    }
  }
  std::printf("%zu languages:%s\n", seen.size(), listed.c_str());
}

}  // namespace
}  // namespace qelv
