// System message texts for error codes.
#include "sysutil/error_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win_kernel.h"
#include "platform/win_message.h"

namespace {

// Takes ownership of a message: the text is copied before LocalFree, which returns null on
// success. A null message becomes "(none)", so it can't pass for an empty one.
std::string TakeMessage(char* text) {
  if (text == nullptr) return "(none)";
  std::string out = text;
  EXPECT_EQ(nullptr, LocalFree(text));
  return out;
}

const char kNotFound[] = "The system cannot find the file specified.\r\n";
const char kDenied[] = "Access is denied.\r\n";
constexpr DWORD kNoSuchCode = 0x2F0F0F0Fu;

TEST(ErrorText, MessagesForCodes) {
  EXPECT_EQ(kNotFound, TakeMessage(GetErrorMessage(ERROR_FILE_NOT_FOUND)));
  EXPECT_EQ(kDenied, TakeMessage(GetErrorMessage(ERROR_ACCESS_DENIED)));
  EXPECT_EQ("(none)", TakeMessage(GetErrorMessage(kNoSuchCode)));
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(kDenied, TakeMessage(GetLastErrorMessage()));
}

TEST(ErrorText, LastErrorIntoABuffer) {
  struct Case {
    DWORD code;
    int capacity;
    std::string text;
  };
  // The capacity counts the terminating NUL: 10 leaves room for the nine characters "The syste",
  // and 1 for the NUL alone.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 256, kNotFound},
      {ERROR_FILE_NOT_FOUND, 10, "The syste"},
      {ERROR_FILE_NOT_FOUND, 1, ""},
      {kNoSuchCode, 256, ""},
  };
  for (const Case& c : cases) {
    char buffer[256];
    // Filled with 'x' so that the terminator has to come from the call, also for the code without
    // a message, where an untouched buffer would fail the comparison.
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(c.code);
    EXPECT_EQ(buffer, GetLastErrorText(buffer, c.capacity));
    EXPECT_EQ(c.text, std::string(buffer)) << c.code << " " << c.capacity;
  }
}

}  // namespace
