// Without msimg32 beside the program, AlphaBlend is not there to call.
#include "sysutil/late_bound.h"

#include <gtest/gtest.h>

#include "platform/win_kernel.h"

namespace {

TEST(LateBound, AlphaBlendWithoutMsimg32IsZero) {
  ASSERT_EQ(nullptr, LoadLibraryA("msimg32.dll"));
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_EQ(FALSE, CallAlphaBlend(nullptr, 0, 0, 10, 10, nullptr, 0, 0, 10, 10, blend));
}

}  // namespace
