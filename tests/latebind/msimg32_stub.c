/* A stand-in for msimg32.dll's AlphaBlend, so that a late-bound call can
   be seen to arrive with its arguments unchanged. Linux has no msimg32;
   only the test programs of this folder find this one beside them. */
#include <stdint.h>

#include "msimg32_record.h"

#define EXPORT __attribute__((visibility("default")))

struct Blend {
  uint8_t op, flags, alpha, format;
};

static struct QelvAlphaBlendCall last_call;
static unsigned call_count;
static int result = 1;

EXPORT int AlphaBlend(void* dest, int x_dest, int y_dest, int width_dest, int height_dest, void* src, int x_src,
                      int y_src, int width_src, int height_src, struct Blend blend) {
  last_call.dest = (uintptr_t)dest;
  last_call.x_dest = x_dest;
  last_call.y_dest = y_dest;
  last_call.width_dest = width_dest;
  last_call.height_dest = height_dest;
  last_call.src = (uintptr_t)src;
  last_call.x_src = x_src;
  last_call.y_src = y_src;
  last_call.width_src = width_src;
  last_call.height_src = height_src;
  last_call.blend_op = blend.op;
  last_call.blend_flags = blend.flags;
  last_call.source_constant_alpha = blend.alpha;
  last_call.alpha_format = blend.format;
  ++call_count;
  return result;
}

EXPORT unsigned QelvAlphaBlendCallCount(void) { return call_count; }
EXPORT const struct QelvAlphaBlendCall* QelvAlphaBlendLastCall(void) { return &last_call; }
/* What the next calls answer (1 until set): a BOOL need not be 0 or 1. */
EXPORT void QelvAlphaBlendSetResult(int value) { result = value; }
