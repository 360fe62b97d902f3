/* The host executable's log functions, exported from the test program. */
#include <stdio.h>
#include <stdlib.h>

/* Both exported functions append one tagged line to the file QELV_TEST_SINK names, closing it each
   time so that a reader sees it at once; without the variable nothing is written. */
static void append(const char* kind, const char* text) {
  const char* name = getenv("QELV_TEST_SINK");
  if (name == NULL) return;
  FILE* f = fopen(name, "a");
  if (f == NULL) return;
  fprintf(f, "host|%s|%s\n", kind, text);
  fclose(f);
}

__attribute__((visibility("default"))) void OutputLogDebug(const char* text) { append("log", text); }
__attribute__((visibility("default"))) void MessageLog(int value) {
  char buf[32];
  snprintf(buf, sizeof buf, "%d", value);
  append("message", buf);
}
