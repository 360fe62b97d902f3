/* What the stand-in msimg32 (msimg32_stub.c) remembers of the last
   AlphaBlend call it received: the eleven arguments as they came. */
#ifndef QELV_TESTS_LATEBIND_MSIMG32_RECORD_H
#define QELV_TESTS_LATEBIND_MSIMG32_RECORD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct QelvAlphaBlendCall {
  uintptr_t dest;  /* the destination HDC */
  int32_t x_dest, y_dest, width_dest, height_dest;
  uintptr_t src;   /* the source HDC */
  int32_t x_src, y_src, width_src, height_src;
  uint8_t blend_op, blend_flags, source_constant_alpha, alpha_format; /* BLENDFUNCTION */
};

/* Exported by libmsimg32.so beside the test program; look them up with
   GetProcAddress on LoadLibraryA("msimg32.dll"). The library stays loaded
   once loaded (-z nodelete), so what it recorded outlives FreeLibrary. */
typedef unsigned (*QelvAlphaBlendCallCountProc)(void);
typedef const struct QelvAlphaBlendCall* (*QelvAlphaBlendLastCallProc)(void);
typedef void (*QelvAlphaBlendSetResultProc)(int result);

#ifdef __cplusplus
}

#include <gtest/gtest.h>

#include "platform/win_user.h"

// The eleven arguments a test sends to AlphaBlend.
struct AlphaBlendArgs {
  uintptr_t dest, src;
  int xd, yd, wd, hd, xs, ys, ws, hs;
  BLENDFUNCTION blend;
};

// Calls alpha_blend (AlphaBlend itself or a caller of it) with a.
template <typename F>
auto SendAlphaBlend(F alpha_blend, const AlphaBlendArgs& a) {
  return alpha_blend(reinterpret_cast<HDC>(a.dest), a.xd, a.yd, a.wd, a.hd, reinterpret_cast<HDC>(a.src), a.xs, a.ys,
                     a.ws, a.hs, a.blend);
}

// The stand-in recorded each of the arguments as sent.
inline void ExpectRecorded(const AlphaBlendArgs& sent, const QelvAlphaBlendCall* r) {
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(sent.dest, r->dest);
  EXPECT_EQ(sent.src, r->src);
  EXPECT_EQ(sent.xd, r->x_dest);
  EXPECT_EQ(sent.yd, r->y_dest);
  EXPECT_EQ(sent.wd, r->width_dest);
  EXPECT_EQ(sent.hd, r->height_dest);
  EXPECT_EQ(sent.xs, r->x_src);
  EXPECT_EQ(sent.ys, r->y_src);
  EXPECT_EQ(sent.ws, r->width_src);
  EXPECT_EQ(sent.hs, r->height_src);
  EXPECT_EQ(sent.blend.BlendOp, r->blend_op);
  EXPECT_EQ(sent.blend.BlendFlags, r->blend_flags);
  EXPECT_EQ(sent.blend.SourceConstantAlpha, r->source_constant_alpha);
  EXPECT_EQ(sent.blend.AlphaFormat, r->alpha_format);
}
#endif

#endif
