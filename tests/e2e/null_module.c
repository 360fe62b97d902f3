/* A module with the six entry points whose requests answer no tree: the
   host must say so and stop, not walk a null pointer. */
#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int StartDLL(void) { return 1; }
EXPORT void StopDLL(void) {}
EXPORT const char* GetExtDLLVersion(void) { return "0.0.0.0"; }
EXPORT int SetCTEntryPoint(void* a, void* b, void* c, void* d, void* e, void* f) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
  return 1;
}
EXPORT void* GetCPUInfo(void) { return NULL; }
EXPORT void* GetCPUFeatureFlag(unsigned features, int serial_number, void* item) {
  (void)features, (void)serial_number, (void)item;
  return NULL;
}
