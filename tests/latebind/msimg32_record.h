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
#endif

#endif
