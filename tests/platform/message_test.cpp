// FormatMessageA from the platform's table of system message texts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_kernel.h"
#include "platform/win_message.h"

namespace {

// With the allocate flag the buffer argument is really the address of a pointer, which is why
// callers cast &text, and the block received must go to LocalFree.
constexpr DWORD kSystem = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The text FormatMessageA allocates for code, "" when it gives none.
std::string SystemText(DWORD code, DWORD* result = nullptr, DWORD language = LANG_USER_DEFAULT) {
  // Starts as a non-null value that is never dereferenced, so the null expected after a failure
  // must have been written by the call.
  LPSTR text = reinterpret_cast<LPSTR>(1);
  const DWORD n = FormatMessageA(kSystem, nullptr, code, language, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (result) *result = n;
  if (n == 0) {
    EXPECT_EQ(nullptr, text);
    return "";
  }
  // Copied before LocalFree, which gives the block back and returns null on success.
  std::string out(text, n);
  EXPECT_EQ(n, std::strlen(text));
  EXPECT_EQ(nullptr, LocalFree(text));
  return out;
}

// Every error code the platform declares it sets (win_types.h) has its
// text, ending in CR LF.
TEST(FormatMessage, EveryCodeThePlatformSetsHasItsText) {
  // The codes are read from the header's source text, so a code added there without a message
  // fails this test without anyone editing it.
  std::ifstream in(std::string(QELV_TEST_DATA) + "/../../platform/win_types.h");
  ASSERT_TRUE(in.good());
  std::stringstream header;
  header << in.rdbuf();
  const std::string text = header.str();
  // Lines "#define ERROR_NAME 123L".
  std::vector<std::pair<std::string, DWORD>> codes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string define, name, value;
    words >> define >> name >> value;
    // Keeps only lines whose third word ends in L; other forms of definition are not checked.
    // std::stoul then stops at the L, so "123L" becomes 123.
    if (define != "#define" || name.compare(0, 6, "ERROR_") != 0 || value.empty() || value.back() != 'L') continue;
    codes.emplace_back(name, static_cast<DWORD>(std::stoul(value)));
  }
  // Guards against a header that was reformatted: without enough parsed codes the loop below would
  // pass having tested almost nothing.
  ASSERT_GT(codes.size(), 40u);
  for (const auto& code : codes) {
    const std::string message = SystemText(code.second);
    // At least one character before CR LF. It must stop the test, because size() - 2 below would
    // wrap for a shorter text.
    ASSERT_GE(message.size(), 3u) << code.first;
    EXPECT_EQ("\r\n", message.substr(message.size() - 2)) << code.first;
    // The only line break is the one at the end.
    EXPECT_EQ(std::string::npos, message.substr(0, message.size() - 2).find_first_of("\r\n")) << code.first;
  }
}

// The text of 193 keeps its "%1" because inserts are ignored. In 0x80070005 the low 16 bits are
// the Win32 code, 5.
TEST(FormatMessage, TextsInWindowsWording) {
  struct Case {
    DWORD code;
    const char* text;
  };
  const Case cases[] = {
      {0, "The operation completed successfully.\r\n"},
      {2, "The system cannot find the file specified.\r\n"},
      {5, "Access is denied.\r\n"},
      {87, "The parameter is incorrect.\r\n"},
      {122, "The data area passed to a system call is too small.\r\n"},
      {193, "%1 is not a valid Win32 application.\r\n"},
      {259, "No more data is available.\r\n"},
      {0x80070005u, "Access is denied.\r\n"},  // the same code as an HRESULT
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, SystemText(c.code)) << c.code;
}

TEST(FormatMessage, AnUnknownCodeHasNoText) {
  // The fourth value wraps the unknown code 9999 as an HRESULT, so unwrapping must not turn a miss
  // into a text.
  for (DWORD code : {9999u, 65535u, 0x12345678u, 0x80070000u + 9999u, 0xFFFFFFFFu}) {
    DWORD n = 7;
    SetLastError(0);
    EXPECT_EQ("", SystemText(code, &n)) << code;
    EXPECT_EQ(0u, n);
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), GetLastError()) << code;
  }
}

// "Access is denied." has 17 characters, 19 with CR LF, and needs 20 with the NUL: size 20 fits
// and 19 fails. The count returned leaves out the NUL, and the width mask drops the line break,
// giving 17. Text 193 fails without the ignore flag because it wants an argument, while text 5 has
// no insert and passes.
TEST(FormatMessage, CallerBuffersFlagsAndLanguages) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  struct Case {
    const char* what;
    DWORD flags, code, language, size;
    DWORD want;
    DWORD error;
    const char* text;  // null: the buffer is left alone
  };
  const Case cases[] = {
      {"fits", flags, 5, 0, 64, 19, ERROR_SUCCESS, "Access is denied.\r\n"},
      {"fits exactly", flags, 5, 0, 20, 19, ERROR_SUCCESS, "Access is denied.\r\n"},
      {"too small", flags, 5, 0, 19, 0, ERROR_INSUFFICIENT_BUFFER, nullptr},
      {"English", flags, 5, 0x0409, 64, 19, ERROR_SUCCESS, "Access is denied.\r\n"},
      {"system default", flags, 5, 0x0800, 64, 19, ERROR_SUCCESS, "Access is denied.\r\n"},
      {"Japanese", flags, 5, 0x0411, 64, 0, ERROR_RESOURCE_LANG_NOT_FOUND, nullptr},
      {"width limit", flags | FORMAT_MESSAGE_MAX_WIDTH_MASK, 5, 0, 64, 17, ERROR_SUCCESS, "Access is denied."},
      {"inserts without arguments", FORMAT_MESSAGE_FROM_SYSTEM, 193, 0, 64, 0, ERROR_INVALID_PARAMETER, nullptr},
      {"no inserts to make", FORMAT_MESSAGE_FROM_SYSTEM, 5, 0, 64, 19, ERROR_SUCCESS, "Access is denied.\r\n"},
      {"a module's table", FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, 5, 0, 64, 0,
       ERROR_MR_MID_NOT_FOUND, nullptr},
      {"from a string", FORMAT_MESSAGE_FROM_STRING, 5, 0, 64, 0, ERROR_INVALID_PARAMETER, nullptr},
  };
  for (const Case& c : cases) {
    char buf[64];
    // The fill shows whether a failed call wrote anything: the first byte must still be '#'.
    std::memset(buf, '#', sizeof buf);
    SetLastError(12345);
    EXPECT_EQ(c.want, FormatMessageA(c.flags, nullptr, c.code, c.language, buf, c.size, nullptr)) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
    if (c.text) {
      EXPECT_STREQ(c.text, buf) << c.what;
    } else {
      EXPECT_EQ('#', buf[0]) << c.what;
    }
  }
  // An allocated text is at least the size asked for.
  LPSTR text = nullptr;
  // For an allocated text the size is a minimum. The text needs 20 bytes but 200 are asked for, so
  // the 199 written below would overrun a block cut to the text.
  ASSERT_EQ(19u, FormatMessageA(kSystem, nullptr, 5, 0, reinterpret_cast<LPSTR>(&text), 200, nullptr));
  std::memset(text, 'x', 199);
  EXPECT_EQ(nullptr, LocalFree(text));
  // With the allocate flag and nowhere to store the pointer, the call has to fail.
  EXPECT_EQ(0u, FormatMessageA(kSystem, nullptr, 5, 0, nullptr, 0, nullptr));
}

TEST(LocalHeap, FixedBlocksOnly) {
  HLOCAL zeroed = LocalAlloc(LPTR, 32);
  ASSERT_NE(nullptr, zeroed);
  const char zeros[32] = {};
  EXPECT_EQ(0, std::memcmp(zeros, zeroed, sizeof zeros));
  EXPECT_EQ(nullptr, LocalFree(zeroed));
  EXPECT_EQ(nullptr, LocalFree(nullptr));
  // A moveable block would need locking before use; only fixed blocks, whose handle is the pointer
  // itself, are offered.
  EXPECT_EQ(nullptr, LocalAlloc(0x0002 /* LMEM_MOVEABLE */, 32));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
