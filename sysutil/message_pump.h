// Keeping windows responsive during long work.
#pragma once

// Lets the framework's thread pump the messages that wait, until none
// waits or one asks the thread to quit. Always 0.
int PumpPendingMessages();
