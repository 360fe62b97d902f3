/* A stand-in for the product's core library: appends each log line to the
   file named by QELV_TEST_SINK, tagged with SINK_TAG. */
#include <stdio.h>
#include <stdlib.h>

#ifndef SINK_TAG
#define SINK_TAG "core"
#endif

static void append(const char* kind, const char* text) {
  const char* name = getenv("QELV_TEST_SINK");
  if (name == NULL) return;
  FILE* f = fopen(name, "a");
  if (f == NULL) return;
  fprintf(f, "%s|%s|%s\n", SINK_TAG, kind, text);
  fclose(f);
}

#ifndef SINK_NO_EXPORT
__attribute__((visibility("default"))) void QELVOutputLogDebug(const char* text) { append("log", text); }
#else
__attribute__((visibility("default"))) void SomethingElse(const char* text) { append("other", text); }
#endif
