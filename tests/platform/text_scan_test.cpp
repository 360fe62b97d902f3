/*
 * Pins down the character and prefix helpers at their edges: digits of either case, bytes that are
 * no digit, and texts shorter than the prefix.
 */
#include "platform/text_scan.h"

#include <gtest/gtest.h>

namespace qelv::text {
namespace {

TEST(TextScan, HexValues) {
  EXPECT_EQ(HexValue('0'), 0);
  EXPECT_EQ(HexValue('9'), 9);
  EXPECT_EQ(HexValue('a'), 10);
  EXPECT_EQ(HexValue('F'), 15);
  EXPECT_EQ(HexValue('g'), -1);
  // As a signed char this byte is negative, so it must not index or compare as a digit.
  EXPECT_EQ(HexValue('\x8A'), -1);
}

TEST(TextScan, BlanksAndPrefixes) {
  EXPECT_TRUE(IsBlank(' '));
  EXPECT_TRUE(IsBlank('\t'));
  EXPECT_FALSE(IsBlank('\n'));
  EXPECT_TRUE(StartsWith("CPUID 00000001", "CPUID"));
  EXPECT_FALSE(StartsWith("CPU", "CPUID"));
  EXPECT_TRUE(StartsWithNoCase("DWORD:1f", "dword:"));
  EXPECT_FALSE(StartsWithNoCase("dwor", "dword:"));
  EXPECT_FALSE(StartsWithNoCase("hez", "hex"));
}

}  // namespace
}  // namespace qelv::text
