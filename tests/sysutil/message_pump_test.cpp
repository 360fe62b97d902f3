// The message pump: there is no message queue here, so it returns at once.
#include "sysutil/message_pump.h"

#include <gtest/gtest.h>

#include "framework/app.h"
#include "platform/win_user.h"

namespace {

TEST(MessagePump, NoQueueNoMessages) {
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(0, PumpPendingMessages());
  ASSERT_NE(nullptr, AfxGetThread());
  EXPECT_TRUE(AfxGetThread()->PumpMessage());  // nothing to take: the thread goes on
}

}  // namespace
