// Finding the version resource in PE and NE images: the language taken,
// and damaged or looping directories refused without a read outside.
#include "platform/pe_resources.h"

#include <gtest/gtest.h>

#include <functional>

#include "pe_fixture.h"

namespace qelv::pe {
namespace {

using fixture::Put16;
using fixture::Put32;

// The language is also written into the resource's own Translation, so blobs of different
// languages differ in their bytes and a comparison shows which one was read.
std::string Blob(uint16_t language) {
  fixture::Version v;
  v.translations = {{language, 0x04B0}};
  return fixture::VersionInfo(v, true);
}

DWORD Find(const std::string& bytes, VersionResources* out) {
  MemorySource source(bytes.data(), bytes.size());
  return FindVersionResources(source, out);
}

TEST(PeResources, TakesTheLanguageOfAJapaneseSystem) {
  // held is the order in the directory, taken the language expected. Neutral 0x0000 wins, then
  // 0x0400 and 0x0800 beat an unrelated language, Japanese 0x0411 or 0x0011 beats 0x0409, and
  // 0x0409 beats other languages. Failing those, the lowest number is taken: {0x040C, 0x0407,
  // 0x0811} gives 0x0407, so 0x0811 does not count as Japanese.
  struct Case {
    std::vector<uint16_t> held;
    uint16_t taken;
  } cases[] = {
      {{0x0409, 0x0411, 0x0000}, 0x0000}, {{0x0407, 0x0800, 0x0400}, 0x0400},
      {{0x0407, 0x0800}, 0x0800},         {{0x0409, 0x0411, 0x0407}, 0x0411},
      {{0x0407, 0x0409, 0x040C}, 0x0409}, {{0x040C, 0x0407, 0x0411 + 0x400}, 0x0407},
      {{0x0011, 0x0007}, 0x0011},         {{0x0409, 0x0011}, 0x0011},
      {{0x0012, 0x0007}, 0x0007},         {{0x0816}, 0x0816},
  };
  for (const Case& c : cases) {
    // PeImage writes the entries in the order given, sorted or not, so a choice by position alone
    // would fail several rows.
    std::vector<std::pair<uint16_t, std::string>> versions;
    for (uint16_t l : c.held) versions.push_back({l, Blob(l)});
    fixture::Pe pe = fixture::PeImage(versions);
    VersionResources found;
    ASSERT_EQ(Find(pe.bytes, &found), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(found.entries.size(), c.held.size());
    // PreferredEntry returns an index into entries, not a language; the size check above keeps
    // that index from being used on an empty list.
    EXPECT_EQ(found.entries[PreferredEntry(found.entries)].language, c.taken) << std::hex << c.taken;

    MemorySource source(pe.bytes.data(), pe.bytes.size());
    std::string bytes;
    Format format;
    ASSERT_EQ(ReadVersionResource(source, &bytes, &format), static_cast<DWORD>(ERROR_SUCCESS));
    // The data entry in a PE image holds the exact size, so the bytes match without padding.
    EXPECT_EQ(bytes, Blob(c.taken));
    EXPECT_EQ(format, Format::kPe);
  }
}

// PE32+ moves the data directories from offset 96 to 112 of the optional header, so a reader that
// assumed the 32-bit layout would miss the resources.
TEST(PeResources, ReadsPe32PlusAndNe) {
  fixture::Pe pe = fixture::PeImage({{0x0409, Blob(0x0409)}}, true);
  MemorySource source(pe.bytes.data(), pe.bytes.size());
  std::string bytes;
  Format format;
  ASSERT_EQ(ReadVersionResource(source, &bytes, &format), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(bytes, Blob(0x0409));

  std::string ne_blob = fixture::VersionInfo(fixture::Version(), false);
  std::string ne = fixture::NeImage(ne_blob);
  MemorySource ne_source(ne.data(), ne.size());
  // bytes and format still hold the PE answer at this point, so the checks below also show that
  // both are replaced.
  ASSERT_EQ(ReadVersionResource(ne_source, &bytes, &format), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(format, Format::kNe);
  // The resource's size is whole alignment units: the block and its padding.
  EXPECT_EQ(bytes.substr(0, ne_blob.size()), ne_blob);
  // The image uses shift 4, which makes a unit 1 << 4 = 16 bytes. NE tables count in these units
  // and cannot express the exact length.
  EXPECT_EQ(bytes.size() % 16, 0u);
}

// Each damage, made in a sound image: the answer, never a read outside.
TEST(PeResources, DamagedImagesAreRefused) {
  // Two languages are held so that damage to one can be tried beside a sound other. Spoiling only
  // data[1] or blobs[1] must still fail the whole lookup.
  fixture::Pe sound = fixture::PeImage({{0x0409, Blob(0x0409)}, {0x0411, Blob(0x0411)}});
  // damage gets the bytes to change and the sound image for its offsets. In .rsrc the root
  // directory is at 0, the type's at 24 and the name's at 48, with language entries from 64. So
  // languages_entry (40) + 8 + 16 + 4 = 68 is the target field of the first language entry, and 48
  // + 14 is the count of numbered entries.
  struct Case {
    const char* what;
    std::function<void(std::string*, const fixture::Pe&)> damage;
    DWORD error;
  } cases[] = {
      {"not MZ", [](std::string* f, const fixture::Pe&) { (*f)[0] = 'X'; }, ERROR_BAD_EXE_FORMAT},
      {"header offset past the end", [](std::string* f, const fixture::Pe&) { Put32(f, 0x3C, 0xFFFFFFF0u); },
       ERROR_BAD_EXE_FORMAT},
      {"LE image", [](std::string* f, const fixture::Pe&) { f->replace(0x80, 4, std::string("LE\0\0", 4)); },
       ERROR_BAD_EXE_FORMAT},
      {"unknown optional header", [](std::string* f, const fixture::Pe&) { Put16(f, 0x80 + 24, 0x107); },
       ERROR_BAD_EXE_FORMAT},
      {"no resource directory", [](std::string* f, const fixture::Pe& p) { Put32(f, p.data_directory, 0); },
       ERROR_RESOURCE_DATA_NOT_FOUND},
      {"section table past the end", [](std::string* f, const fixture::Pe&) { Put16(f, 0x80 + 6, 0xFFFF); },
       ERROR_BAD_EXE_FORMAT},
      {"directory outside every section",
       [](std::string* f, const fixture::Pe& p) { Put32(f, p.data_directory, 0x90000); }, ERROR_BAD_FORMAT},
      {"no version type", [](std::string* f, const fixture::Pe& p) { Put32(f, p.names_entry, 3); },
       ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"type directory loops to the root",
       [](std::string* f, const fixture::Pe& p) { Put32(f, p.names_entry + 4, 0x80000000u); }, ERROR_BAD_FORMAT},
      {"name directory loops to itself",
       [](std::string* f, const fixture::Pe& p) { Put32(f, p.languages_entry + 4, 0x80000000u | 24); },
       ERROR_BAD_FORMAT},
      {"name directory loops to the root",
       [](std::string* f, const fixture::Pe& p) { Put32(f, p.languages_entry + 4, 0x80000000u); }, ERROR_BAD_FORMAT},
      {"language entry is a directory",
       [](std::string* f, const fixture::Pe& p) { Put32(f, p.languages_entry + 8 + 16 + 4, 0x80000000u | 48); },
       ERROR_BAD_FORMAT},
      {"entry count past the section",
       [](std::string* f, const fixture::Pe& p) { Put16(f, p.resource_file + 48 + 14, 0xFFFF); }, ERROR_BAD_FORMAT},
      {"data outside the file", [](std::string* f, const fixture::Pe& p) { Put32(f, p.data[1], 0x7FFFF000u); },
       ERROR_BAD_FORMAT},
      {"data longer than its section", [](std::string* f, const fixture::Pe& p) { Put32(f, p.data[0] + 4, 0x8000); },
       ERROR_BAD_FORMAT},
      {"file cut inside the resource", [](std::string* f, const fixture::Pe& p) { f->resize(p.blobs[1] + 20); },
       ERROR_BAD_FORMAT},
      {"file cut inside the headers", [](std::string* f, const fixture::Pe&) { f->resize(0x90); },
       ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damages from adding up.
    std::string bytes = sound.bytes;
    c.damage(&bytes, sound);
    // The bytes alone, so that ASan sees any read past them.
    std::vector<char> exact(bytes.begin(), bytes.end());
    MemorySource source(exact.data(), exact.size());
    VersionResources found;
    // Damaged headers answer ERROR_BAD_EXE_FORMAT and a damaged resource section ERROR_BAD_FORMAT;
    // a sound image that merely lacks the resource has its own codes.
    EXPECT_EQ(FindVersionResources(source, &found), static_cast<DWORD>(c.error)) << c.what;
  }
}

TEST(PeResources, DamagedNeTablesAreRefused) {
  std::string sound = fixture::NeImage(fixture::VersionInfo(fixture::Version(), false));
  constexpr size_t kTable = 0x80;  // NE header at 0x40, its table 0x40 further
  // Offsets count from the shift word. The font block takes bytes 2 to 21, so the version type is
  // at 2 + 20 and its data offset at 2 + 28. Setting the word at 0x26 to 0x40 makes the next table
  // start where the resource table does, leaving it empty. Padding is at most 15 bytes, so cutting
  // 24 reaches the version data itself.
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
    DWORD error;
  } cases[] = {
      {"no resource table", [](std::string* f) { Put16(f, 0x40 + 0x26, 0x40); }, ERROR_RESOURCE_DATA_NOT_FOUND},
      {"shift too large", [](std::string* f) { Put16(f, kTable, 40); }, ERROR_BAD_FORMAT},
      {"count past the table", [](std::string* f) { Put16(f, kTable + 4, 0x7FFF); }, ERROR_BAD_FORMAT},
      {"no version type", [](std::string* f) { Put16(f, kTable + 2 + 20, 0x8003); }, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"data past the end", [](std::string* f) { Put16(f, kTable + 2 + 28, 0xFFFF); }, ERROR_BAD_FORMAT},
      {"file cut inside the resource", [](std::string* f) { f->resize(f->size() - 24); }, ERROR_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    std::string bytes = sound;
    c.damage(&bytes);
    std::vector<char> exact(bytes.begin(), bytes.end());
    MemorySource source(exact.data(), exact.size());
    VersionResources found;
    EXPECT_EQ(FindVersionResources(source, &found), static_cast<DWORD>(c.error)) << c.what;
  }
}

}  // namespace
}  // namespace qelv::pe
