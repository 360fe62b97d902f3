/* Preloaded into qelvcheck: raises the signal named by QELV_TEST_SIGNAL
   inside fsync, the moment a temporary output file exists, so that the
   test sees what that signal leaves behind. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>

__attribute__((visibility("default"))) int fsync(int fd) {
  static int (*real)(int);
  const char* sig = getenv("QELV_TEST_SIGNAL");
  if (sig != NULL) raise(atoi(sig));
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}
