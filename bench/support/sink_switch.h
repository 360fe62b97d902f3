// Puts the counting core library beside the benchmark program (where the
// log sink looks for it) for the life of the object.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <string>

class SinkBeside {
 public:
  SinkBeside() : link_(std::string(QELV_BENCH_DIR) + "/libqelvcore.so") {
    unlink(link_.c_str());
    ok_ = symlink(QELV_BENCH_SINK, link_.c_str()) == 0;
    // Keep one reference so the count survives between lines.
    handle_ = dlopen(link_.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~SinkBeside() {
    if (handle_ != nullptr) dlclose(handle_);
    unlink(link_.c_str());
  }
  bool ok() const { return ok_ && handle_ != nullptr; }
  long lines() const {
    auto f = reinterpret_cast<long (*)()>(dlsym(handle_, "QelvBenchLines"));
    return f == nullptr ? -1 : f();
  }

 private:
  std::string link_;
  bool ok_ = false;
  void* handle_ = nullptr;
};
