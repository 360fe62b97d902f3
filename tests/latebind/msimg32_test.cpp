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
    uintptr_t dest, src;
    int xd, yd, wd, hd, xs, ys, ws, hs;
    BLENDFUNCTION blend;
    int result;
  };
  const Case cases[] = {
      {0x1000, 0x2000, 1, 2, 3, 4, 5, 6, 7, 8, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}, 1},
      {0xFFFFF000u, 0x4, -1, -2, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0, 0, 640, 480, {AC_SRC_OVER, 1, 128, 0}, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}, 7},
  };
  const unsigned before = count();
  for (const Case& c : cases) {
    set_result(c.result);
    EXPECT_EQ(c.result, alpha_blend(reinterpret_cast<HDC>(c.dest), c.xd, c.yd, c.wd, c.hd,
                                    reinterpret_cast<HDC>(c.src), c.xs, c.ys, c.ws, c.hs, c.blend));
    const QelvAlphaBlendCall* r = last();
    EXPECT_EQ(c.dest, r->dest);
    EXPECT_EQ(c.src, r->src);
    EXPECT_EQ(c.xd, r->x_dest);
    EXPECT_EQ(c.yd, r->y_dest);
    EXPECT_EQ(c.wd, r->width_dest);
    EXPECT_EQ(c.hd, r->height_dest);
    EXPECT_EQ(c.xs, r->x_src);
    EXPECT_EQ(c.ys, r->y_src);
    EXPECT_EQ(c.ws, r->width_src);
    EXPECT_EQ(c.hs, r->height_src);
    EXPECT_EQ(c.blend.BlendOp, r->blend_op);
    EXPECT_EQ(c.blend.BlendFlags, r->blend_flags);
    EXPECT_EQ(c.blend.SourceConstantAlpha, r->source_constant_alpha);
    EXPECT_EQ(c.blend.AlphaFormat, r->alpha_format);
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
