/*
 * Writes time-stamped lines to one process-wide target, held in g_log. SetLogTarget chooses it,
 * the two C functions at the end feed it through WriteLine, and CloseLog lets it go.
 */
#include "host/host_log.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace {
// Null means lines are dropped. It may also be stderr, which is borrowed and must not be closed
// here.
FILE* g_log = nullptr;

void WriteLine(const char* kind, const char* text) {
  if (g_log == nullptr) return;
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm local;
  localtime_r(&tv.tv_sec, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // Microseconds are cut to three padded digits: 45678 gives .045.
  std::fprintf(g_log, "%s.%03ld %s%s\n", stamp, static_cast<long>(tv.tv_usec / 1000), kind, text);
  // Flushed line by line, so what was logged survives a later crash.
  std::fflush(g_log);
}
}  // namespace

namespace qelv::host {

bool SetLogTarget(const std::string& target) {
  CloseLog();
  if (target.empty()) return true;
  if (target == "-") {
    g_log = stderr;
    return true;
  }
  // On failure g_log is null, so later lines are dropped.
  g_log = std::fopen(target.c_str(), "a");
  return g_log != nullptr;
}

void CloseLog() {
  if (g_log != nullptr && g_log != stderr) std::fclose(g_log);
  g_log = nullptr;
}

}  // namespace qelv::host

extern "C" __attribute__((visibility("default"))) void OutputLogDebug(const char* text) {
  WriteLine("", text == nullptr ? "" : text);
}

extern "C" __attribute__((visibility("default"))) void MessageLog(int value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d", value);
  WriteLine("message ", buf);
}
