/* A core library for benchmarks: counts the lines it is given. */
static long g_lines;
__attribute__((visibility("default"))) void QELVOutputLogDebug(const char* text) {
  (void)text;
  ++g_lines;
}
__attribute__((visibility("default"))) long QelvBenchLines(void) { return g_lines; }
