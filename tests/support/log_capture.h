// Collects the module's log lines (LogDebug) while it lives, through the
// test core library libqelvcore.so. Link qelv_log_capture; the program must
// lie in the folder of libqelvcore.so (the tests/ build folder). One
// capture at a time.
#pragma once

#include <string>
#include <vector>

namespace qelv_test {

class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  static void Receive(void* context, const char* text);
  std::vector<std::string> lines_;
};

}  // namespace qelv_test
