// The test core library's own interface (see core_log.cpp).
#pragma once

extern "C" {
typedef void (*QelvTestLogReceiver)(void* context, const char* text);
// Null removes the receiver; lines are then dropped.
void QelvTestSetLogReceiver(QelvTestLogReceiver receiver, void* context);
void QELVOutputLogDebug(const char* text);
}
