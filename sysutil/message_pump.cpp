/*
 * Peeks without removing, so that each waiting message is left for the thread's own PumpMessage.
 */
#include "sysutil/message_pump.h"

#include "framework/app.h"
#include "platform/win_user.h"

int PumpPendingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    CWinThread* thread = AfxGetThread();
    if (thread == nullptr || !thread->PumpMessage()) break;
  }
  return 0;
}
