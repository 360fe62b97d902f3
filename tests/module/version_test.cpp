// The version data agrees with what GetExtDLLVersion hands out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "module/exports.h"
#include "res/version_data.h"

TEST(VersionData, FixedPartAndTextsMatchTheExport) {
  const qelv::VersionData& v = qelv::kModuleVersion;
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%u.%u.%u.%u", v.file_version[0], v.file_version[1], v.file_version[2],
                v.file_version[3]);
  // The export joins the four numbers with dots, while the text entries below write the same
  // version with commas and blanks.
  EXPECT_STREQ(fixed, GetExtDLLVersion());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v.product_version[i], v.file_version[i]);
  EXPECT_EQ(v.file_flags_mask, 0x3Fu);
  EXPECT_EQ(v.file_flags, 0u);
  EXPECT_EQ(v.file_os, 4u);
  EXPECT_EQ(v.file_type, 2u);
  EXPECT_EQ(v.language, 0x0411);
  EXPECT_EQ(v.code_page, 0x04B0);

  std::map<std::string, std::string> texts;
  // The string table has no count; a null name ends it, so that last entry must stay.
  for (int i = 0; v.strings[i][0] != nullptr; ++i) texts[v.strings[i][0]] = v.strings[i][1];
  EXPECT_EQ(texts["FileVersion"], "3, 0, 0, 53");
  EXPECT_EQ(texts["ProductVersion"], "3, 0, 0, 53");
  EXPECT_EQ(texts["PrivateBuild"], "53");
  EXPECT_EQ(texts["FileDescription"], "QELVCPU DLL");
  EXPECT_EQ(texts["InternalName"], "QELVCPU");
  EXPECT_EQ(texts["OriginalFilename"], "QELVCPU.DLL");
  EXPECT_EQ(texts["ProductName"], "Qelvane");
  for (const char* empty : {"Comments", "LegalTrademarks", "SpecialBuild"}) {
    // Presence is checked first because operator[] inserts an empty text for a missing name, which
    // would satisfy the next comparison.
    ASSERT_EQ(texts.count(empty), 1u) << empty;
    EXPECT_EQ(texts[empty], "") << empty;
  }
  // Here a missing name also reads as empty and so fails, which makes a separate presence check
  // needless.
  EXPECT_FALSE(texts["CompanyName"].empty());
  EXPECT_FALSE(texts["LegalCopyright"].empty());
}
