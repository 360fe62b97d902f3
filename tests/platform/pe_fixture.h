// Executables made by the platform tests, laid out as the PE/COFF and NE
// formats describe them, with the offsets of the parts a test damages.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/binary_builder.h"

namespace qelv::fixture {

using namespace qelv_test::bytes;

struct Version {
  uint32_t file_ms = 0x00050000, file_ls = 0x08930001;  // 5.0.2195.1
  uint32_t product_ms = 0x00050000, product_ls = 0x00000002;
  bool fixed = true;
  std::vector<std::pair<uint16_t, uint16_t>> translations = {{0x0409, 0x04B0}};
  std::string table = "040904b0";
  std::vector<std::pair<std::string, std::string>> strings = {{"CompanyName", "Halden"},
                                                              {"FileVersion", "5.00.2195.1"}};
};

// The version resource in the PE (wide) or NE form; texts are UTF-8 here.
inline std::string VersionInfo(const Version& v, bool wide) {
  std::vector<std::string> strings;
  for (const auto& [key, text] : v.strings) {
    std::string value = wide ? Utf16(text) + std::string(2, '\0') : text + std::string(1, '\0');
    uint32_t length = static_cast<uint32_t>(wide ? value.size() / 2 : value.size());
    strings.push_back(Node(wide, key, value, text.empty() ? 0 : length, 1, {}));
  }
  std::string fixed;
  if (v.fixed) {
    for (uint32_t w : {0xFEEF04BDu, 0x00010000u, v.file_ms, v.file_ls, v.product_ms, v.product_ls, 0x3Fu, 0u, 0x40004u,
                       1u, 0u, 0u, 0u}) {
      Add32(&fixed, w);
    }
  }
  std::vector<std::string> top = {Node(wide, "StringFileInfo", "", 0, 1, {Node(wide, v.table, "", 0, 1, strings)})};
  if (!v.translations.empty()) {
    std::string pairs;
    for (auto [language, code_page] : v.translations) {
      Add16(&pairs, language);
      Add16(&pairs, code_page);
    }
    top.push_back(Node(wide, "VarFileInfo", "", 0, 1,
                       {Node(wide, "Translation", pairs, static_cast<uint32_t>(pairs.size()), 0, {})}));
  }
  return Node(wide, "VS_VERSION_INFO", fixed, static_cast<uint32_t>(fixed.size()), 0, top);
}

// A PE image with one section, .rsrc, holding the resource directory
// (type 16, name 1, one entry per language) and the resources.
struct Pe {
  std::string bytes;
  uint32_t resource_file = 0;    // where .rsrc begins in the file
  uint32_t names_entry = 0;      // the type directory's entry for type 16
  uint32_t languages_entry = 0;  // the name directory's entry for name 1
  std::vector<uint32_t> data;    // each language's data entry
  std::vector<uint32_t> blobs;   // each resource's first byte
  uint32_t data_directory = 0;   // the resource directory's RVA and size
  uint32_t section = 0;          // the section header
};

inline Pe PeImage(const std::vector<std::pair<uint16_t, std::string>>& versions, bool pe32_plus = false) {
  constexpr uint32_t kPe = 0x80, kRva = 0x1000, kFile = 0x200;
  Pe pe;
  std::string& f = pe.bytes;
  f.assign(kFile, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  Put32(&f, 0x3C, kPe);
  f.replace(kPe, 4, std::string("PE\0\0", 4));
  uint32_t opt_size = pe32_plus ? 0xF0 : 0xE0;
  Put16(&f, kPe + 4, pe32_plus ? 0x8664 : 0x014C);
  Put16(&f, kPe + 6, 1);
  Put32(&f, kPe + 8, 0x3B7D8410);
  Put16(&f, kPe + 20, opt_size);
  uint32_t opt = kPe + 24;
  Put16(&f, opt, pe32_plus ? 0x20B : 0x10B);
  Put32(&f, opt + 32, 0x1000);
  Put32(&f, opt + 36, 0x200);
  Put32(&f, opt + 60, kFile);
  uint32_t dirs = opt + (pe32_plus ? 112 : 96);
  Put32(&f, dirs - 4, 16);
  pe.data_directory = dirs + 16;

  std::string r;
  auto directory = [&r](uint32_t entries) {
    r.append(12, '\0');
    Add16(&r, 0);
    Add16(&r, entries);
  };
  directory(1);
  pe.names_entry = kFile + static_cast<uint32_t>(r.size());
  Add32(&r, 16);
  Add32(&r, 0x80000000u | 24);
  directory(1);
  pe.languages_entry = kFile + static_cast<uint32_t>(r.size());
  Add32(&r, 1);
  Add32(&r, 0x80000000u | 48);
  directory(static_cast<uint32_t>(versions.size()));
  uint32_t entries = 64 + 8 * static_cast<uint32_t>(versions.size());
  for (size_t i = 0; i < versions.size(); ++i) {
    Add32(&r, versions[i].first);
    Add32(&r, entries + 16 * static_cast<uint32_t>(i));
  }
  uint32_t blob = entries + 16 * static_cast<uint32_t>(versions.size());
  for (const auto& [language, v] : versions) {
    pe.data.push_back(kFile + static_cast<uint32_t>(r.size()));
    pe.blobs.push_back(kFile + blob);
    Add32(&r, kRva + blob);
    Add32(&r, static_cast<uint32_t>(v.size()));
    Add32(&r, 0);
    Add32(&r, 0);
    blob += (static_cast<uint32_t>(v.size()) + 7) & ~7u;
  }
  for (const auto& [language, v] : versions) {
    r += v;
    r.append((8 - r.size() % 8) % 8, '\0');
  }
  uint32_t raw = (static_cast<uint32_t>(r.size()) + 0x1FF) & ~0x1FFu;
  Put32(&f, dirs + 16, kRva);
  Put32(&f, dirs + 20, static_cast<uint32_t>(r.size()));
  pe.section = opt + opt_size;
  f.replace(pe.section, 6, std::string(".rsrc\0", 6));
  Put32(&f, pe.section + 8, static_cast<uint32_t>(r.size()));
  Put32(&f, pe.section + 12, kRva);
  Put32(&f, pe.section + 16, raw);
  Put32(&f, pe.section + 20, kFile);
  pe.resource_file = kFile;
  r.resize(raw, '\0');
  f += r;
  return pe;
}

// An NE image whose resource table holds one version resource (shift 4).
inline std::string NeImage(const std::string& version) {
  constexpr uint32_t kNe = 0x40, kTable = 0x40;
  std::string f(kNe + kTable, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  Put32(&f, 0x3C, kNe);
  f[kNe] = 'N';
  f[kNe + 1] = 'E';
  Put16(&f, kNe + 0x24, kTable);
  std::string t;
  Add16(&t, 4);
  Add16(&t, 0x8007);  // a font directory first, to be stepped over
  Add16(&t, 1);
  Add32(&t, 0);
  t.append(12, '\0');
  Add16(&t, 0x8010);
  Add16(&t, 1);
  Add32(&t, 0);
  size_t name_info = t.size();
  t.append(12, '\0');
  Add16(&t, 0);
  Put16(&f, kNe + 0x26, kTable + static_cast<uint32_t>(t.size()));
  t += '\0';
  std::string image = f + t;
  image.append((16 - image.size() % 16) % 16, '\0');
  uint32_t at = static_cast<uint32_t>(image.size());
  uint32_t units = static_cast<uint32_t>((version.size() + 15) >> 4);
  Put16(&image, kNe + kTable + name_info, at >> 4);
  Put16(&image, kNe + kTable + name_info + 2, units);
  Put16(&image, kNe + kTable + name_info + 6, 0x8001);
  image += version;
  image.resize(at + (units << 4), '\0');
  return image;
}

}  // namespace qelv::fixture
