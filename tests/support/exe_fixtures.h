// Small executables made by the tests: version resources in both forms
// (UTF-16 of PE files, 8-bit of NE files) and the files that carry them
// (PE, NE, LE, a DOS program), laid out as the PE/COFF and NE formats say.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binary_builder.h"

namespace qelv_test {

struct VersionParts {
  bool fixed = true;                                                             // a VS_FIXEDFILEINFO value on the root
  uint32_t file_ms = 0x00050000, file_ls = 0x08980001;                           // 5.0.2200.1
  uint32_t product_ms = 0x00050001, product_ls = 0x00000002;                     // 5.1.0.2
  std::vector<std::pair<uint16_t, uint16_t>> translations = {{0x0409, 0x04B0}};  // empty: no VarFileInfo
  std::string table = "040904b0";                                                // the StringTable's key
  std::vector<std::pair<std::string, std::string>> strings = {
      {"CompanyName", "Halden Test Works"},
      {"FileDescription", "fixture driver"},
      {"FileVersion", "5.00.2200.1"},
      {"ProductVersion", "5.1"},
  };
  // The FileVersion text written without its NUL, as the block's last bytes.
  bool unterminated_last = false;
};

namespace fixture_detail {

using namespace qelv_test::bytes;

inline std::string Fixed(const VersionParts& v) {
  std::string f;
  const uint32_t words[13] = {
      0xFEEF04BD, 0x00010000, v.file_ms, v.file_ls, v.product_ms, v.product_ls, 0x3F, 0, 0x40004, 2, 0, 0, 0};
  for (uint32_t w : words) Add32(&f, w);
  return f;
}

}  // namespace fixture_detail

// The version resource: wide for a PE file, 8-bit for an NE file.
inline std::string VersionResource(const VersionParts& v, bool wide) {
  using namespace fixture_detail;
  std::vector<std::string> strings;
  for (size_t i = 0; i < v.strings.size(); ++i) {
    const auto& [key, text] = v.strings[i];
    const bool cut = v.unterminated_last && i + 1 == v.strings.size();
    std::string value = wide ? Utf16(text) : text;
    if (!cut) value += std::string(wide ? 2 : 1, '\0');
    const uint32_t length = static_cast<uint32_t>(wide ? value.size() / 2 : value.size());
    strings.push_back(Node(wide, key, value, length, 1, {}));
  }
  std::vector<std::string> top;
  if (!v.translations.empty()) {
    std::string pairs;
    for (auto [language, code_page] : v.translations) {
      Add16(&pairs, language);
      Add16(&pairs, code_page);
    }
    top.push_back(Node(wide, "VarFileInfo", "", 0, 1,
                       {Node(wide, "Translation", pairs, static_cast<uint32_t>(pairs.size()), 0, {})}));
  }
  // The string table last, so that an unterminated text ends the block.
  if (!v.strings.empty()) {
    top.push_back(Node(wide, "StringFileInfo", "", 0, 1, {Node(wide, v.table, "", 0, 1, strings)}));
  }
  const std::string fixed = v.fixed ? Fixed(v) : std::string();
  return Node(wide, "VS_VERSION_INFO", fixed, static_cast<uint32_t>(fixed.size()), 0, top);
}

struct PeParts {
  uint32_t link_time = 0x3B7D8410;
  uint32_t checksum = 0x0001ABCD;
  bool pe32_plus = false;
  // Version resources by language, in the directory's order; none: no resources.
  std::vector<std::pair<uint16_t, std::string>> versions;
  // The root's one entry points back at the root.
  bool looping_directory = false;
  // Bytes right after the first version resource, outside its size.
  std::string after_first;
};

// A PE image with one section, .rsrc, holding the resource directory.
inline std::string PeImage(const PeParts& p) {
  using namespace fixture_detail;
  constexpr uint32_t kPe = 0x80, kRsrcRva = 0x1000, kRsrcFile = 0x200;
  std::string f(kRsrcFile, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  Put32(&f, 0x3C, kPe);
  f.replace(kPe, 4, std::string("PE\0\0", 4));
  const uint32_t opt_size = p.pe32_plus ? 0xF0 : 0xE0;
  Put16(&f, kPe + 4, p.pe32_plus ? 0x8664 : 0x014C);
  Put16(&f, kPe + 6, 1);
  Put32(&f, kPe + 8, p.link_time);
  Put16(&f, kPe + 20, opt_size);
  Put16(&f, kPe + 22, 0x2102);
  const uint32_t opt = kPe + 24;
  Put16(&f, opt, p.pe32_plus ? 0x20B : 0x10B);
  Put32(&f, opt + 32, 0x1000);     // section alignment
  Put32(&f, opt + 36, 0x200);      // file alignment
  Put32(&f, opt + 60, kRsrcFile);  // size of headers
  Put32(&f, opt + 64, p.checksum);
  const uint32_t dirs = opt + (p.pe32_plus ? 112 : 96);
  Put32(&f, dirs - 4, 16);

  // The resource directory: type 16, name 1, one entry per language.
  std::string r;
  const bool has = !p.versions.empty() || p.looping_directory;
  if (has) {
    auto dir_header = [&r](uint32_t id_entries) {
      r.append(12, '\0');
      Add16(&r, 0);
      Add16(&r, id_entries);
    };
    dir_header(1);
    if (p.looping_directory) {
      Add32(&r, 16);
      Add32(&r, 0x80000000u);  // the root again
    } else {
      Add32(&r, 16);
      Add32(&r, 0x80000000u | 24);
      dir_header(1);  // at 24
      Add32(&r, 1);
      Add32(&r, 0x80000000u | 48);
      dir_header(static_cast<uint32_t>(p.versions.size()));  // at 48
      const uint32_t entries = 64 + 8 * static_cast<uint32_t>(p.versions.size());
      uint32_t data = entries + 16 * static_cast<uint32_t>(p.versions.size());
      for (size_t i = 0; i < p.versions.size(); ++i) {
        Add32(&r, p.versions[i].first);
        Add32(&r, entries + 16 * static_cast<uint32_t>(i));
      }
      std::string blobs;
      for (size_t i = 0; i < p.versions.size(); ++i) {
        const std::string& v = p.versions[i].second;
        const uint32_t at = data + static_cast<uint32_t>(blobs.size());
        Add32(&r, kRsrcRva + at);
        Add32(&r, static_cast<uint32_t>(v.size()));
        Add32(&r, 0);
        Add32(&r, 0);
        blobs += v;
        if (i == 0) blobs += p.after_first;
        while (blobs.size() % 8 != 0) blobs += '\0';
      }
      r += blobs;
    }
    Pad4(&r);
  }
  const uint32_t raw = static_cast<uint32_t>((r.size() + 0x1FF) & ~0x1FFu);
  if (has) {
    Put32(&f, dirs + 16, kRsrcRva);
    Put32(&f, dirs + 20, static_cast<uint32_t>(r.size()));
  }
  const uint32_t section = opt + opt_size;
  f.replace(section, 6, ".rsrc\0", 6);
  Put32(&f, section + 8, static_cast<uint32_t>(r.size()));
  Put32(&f, section + 12, kRsrcRva);
  Put32(&f, section + 16, raw);
  Put32(&f, section + 20, kRsrcFile);
  Put32(&f, section + 36, 0x40000040);
  Put32(&f, opt + 56, kRsrcRva + 0x1000);  // size of image
  r.resize(raw, '\0');
  return f + r;
}

// An NE image whose resource table holds one RT_VERSION resource (8-bit form).
inline std::string NeImage(const std::string& version) {
  using namespace fixture_detail;
  constexpr uint32_t kNe = 0x40, kTable = 0x40, kShift = 4;
  std::string f(kNe + kTable, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  Put32(&f, 0x3C, kNe);
  f[kNe] = 'N';
  f[kNe + 1] = 'E';
  Put16(&f, kNe + 0x24, kTable);  // resource table, from the NE header
  std::string t;
  Add16(&t, kShift);
  Add16(&t, 0x8010);  // RT_VERSION
  Add16(&t, 1);
  Add32(&t, 0);
  const size_t name_info = t.size();
  t.append(12, '\0');
  Add16(&t, 0);                                                     // end of the types
  t += '\0';                                                        // no resource names
  Put16(&f, kNe + 0x26, kTable + static_cast<uint32_t>(t.size()));  // resident names follow
  t += '\0';
  std::string image = f + t;
  while (image.size() % (1u << kShift) != 0) image += '\0';
  const uint32_t at = static_cast<uint32_t>(image.size());
  const uint32_t units = static_cast<uint32_t>((version.size() + (1u << kShift) - 1) >> kShift);
  Put16(&image, kNe + kTable + name_info, at >> kShift);
  Put16(&image, kNe + kTable + name_info + 2, units);
  Put16(&image, kNe + kTable + name_info + 4, 0x0030);
  Put16(&image, kNe + kTable + name_info + 6, 0x8001);
  image += version;
  image.resize(at + (units << kShift), '\0');
  return image;
}

// A linear executable (a VxD's header) without resources we read.
inline std::string LeImage() {
  std::string f(0x40 + 0xC4, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  fixture_detail::Put32(&f, 0x3C, 0x40);
  f[0x40] = 'L';
  f[0x41] = 'E';
  return f;
}

// A DOS program: "MZ", its new-header field pointing at plain code, and a
// version resource in its bytes that nothing may read.
inline std::string DosProgram(const std::string& tail = "") {
  std::string f(0x60, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  fixture_detail::Put32(&f, 0x3C, 0x40);
  f.replace(0x40, 6, "\xB4\x4C\xCD\x21\x90\x90", 6);  // mov ah,4Ch; int 21h
  return f + tail;
}

}  // namespace qelv_test
