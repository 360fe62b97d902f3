// libqelvcore.so for the tests: a stand-in for the product's core library.
// It lies beside the test programs, where LogDebug looks for
// "QELVCORE.DLL", and hands every line to the receiver a test registered.
// Test programs link it, so it stays loaded and keeps its receiver while
// the module loads and releases it around each line.
#include "log_core.h"

#ifdef _WIN32
#define CORE_EXPORT __declspec(dllexport)  // QELVCORE.DLL for the Windows tests
#else
#define CORE_EXPORT __attribute__((visibility("default")))
#endif

namespace {
QelvTestLogReceiver g_receiver = nullptr;
void* g_context = nullptr;
}  // namespace

extern "C" {

CORE_EXPORT void QELVOutputLogDebug(const char* text) {
  if (g_receiver != nullptr) g_receiver(g_context, text);
}

CORE_EXPORT void QelvTestSetLogReceiver(QelvTestLogReceiver receiver, void* context) {
  g_receiver = receiver;
  g_context = context;
}

}  // extern "C"
