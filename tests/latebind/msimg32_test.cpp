// The stand-in msimg32 beside this program: found by its .DLL name, and
// what a call through GetProcAddress hands it arrives unchanged.
#include <gtest/gtest.h>

#include <cstdint>

#include "latebind/msimg32_record.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"

namespace {

typedef BOOL(WINAPI* AlphaBlendProc)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

template <typename F>
F Proc(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

TEST(Msimg32StandIn, RecordsTheElevenArgumentsOfEachCall) {
  HMODULE lib = LoadLibraryA("msimg32.dll");
  ASSERT_NE(nullptr, lib) << "libmsimg32.so beside the program";
  auto alpha_blend = Proc<AlphaBlendProc>(lib, "AlphaBlend");
  auto count = Proc<QelvAlphaBlendCallCountProc>(lib, "QelvAlphaBlendCallCount");
  auto last = Proc<QelvAlphaBlendLastCallProc>(lib, "QelvAlphaBlendLastCall");
  auto set_result = Proc<QelvAlphaBlendSetResultProc>(lib, "QelvAlphaBlendSetResult");
  ASSERT_TRUE(alpha_blend && count && last && set_result);

  struct Case {
    AlphaBlendArgs args;
    int result;
  };
  const Case cases[] = {
      {{0x1000, 0x2000, 1, 2, 3, 4, 5, 6, 7, 8, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}}, 1},
      {{0xFFFFF000u, 0x4, -1, -2, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0, 0, 640, 480, {AC_SRC_OVER, 1, 128, 0}}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}}, 7},
  };
  const unsigned before = count();
  for (const Case& c : cases) {
    set_result(c.result);
    EXPECT_EQ(c.result, SendAlphaBlend(alpha_blend, c.args));
    ExpectRecorded(c.args, last());
  }
  EXPECT_EQ(before + 3, count());
  set_result(1);
  EXPECT_TRUE(FreeLibrary(lib));

  // The record outlives the last FreeLibrary, as a caller that loads,
  // calls and frees leaves it for the test to read.
  HMODULE again = LoadLibraryA("MSIMG32.DLL");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(before + 3, Proc<QelvAlphaBlendCallCountProc>(again, "QelvAlphaBlendCallCount")());
  EXPECT_TRUE(FreeLibrary(again));
}

}  // namespace
