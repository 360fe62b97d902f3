// Every allocation an export makes, failed in turn: for each export and each
// n, a forked child fails the n-th allocation inside the call and reports
// what the export did. No exception may leave an export and nothing may
// crash; GetCPUInfo answers null only when its root cannot be allocated.
//
// The program stands in for malloc itself (operator new, the module's texts
// and the C library's own bookkeeping all come through it), so it is built
// without the sanitizers, which want the allocator for themselves.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

// Armed: counts allocations and fails exactly the fail_at-th.
bool g_armed = false;
long g_count = 0;
long g_fail_at = 0;

bool FailNow() {
  if (!g_armed) return false;
  if (++g_count != g_fail_at) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {
void* malloc(size_t n) { return FailNow() ? nullptr : __libc_malloc(n); }
void* calloc(size_t n, size_t size) { return FailNow() ? nullptr : __libc_calloc(n, size); }
void* realloc(void* p, size_t n) { return FailNow() ? nullptr : __libc_realloc(p, n); }
void free(void* p) { __libc_free(p); }
}

namespace {

struct Module {
  int (*StartDLL)();
  void (*StopDLL)();
  const char* (*GetExtDLLVersion)();
  int (*SetCTEntryPoint)(void*, void*, void*, void*, void*, void*);
  void* (*GetCPUInfo)();
  void* (*GetCPUFeatureFlag)(unsigned, int, void*);
};

Module Load(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    _exit(90);
  }
  Module m;
  m.StartDLL = reinterpret_cast<int (*)()>(dlsym(h, "StartDLL"));
  m.StopDLL = reinterpret_cast<void (*)()>(dlsym(h, "StopDLL"));
  m.GetExtDLLVersion = reinterpret_cast<const char* (*)()>(dlsym(h, "GetExtDLLVersion"));
  m.SetCTEntryPoint = reinterpret_cast<int (*)(void*, void*, void*, void*, void*, void*)>(dlsym(h, "SetCTEntryPoint"));
  m.GetCPUInfo = reinterpret_cast<void* (*)()>(dlsym(h, "GetCPUInfo"));
  m.GetCPUFeatureFlag = reinterpret_cast<void* (*)(unsigned, int, void*)>(dlsym(h, "GetCPUFeatureFlag"));
  return m;
}

// What a child reports through its exit status.
enum Outcome { kTree = 0, kNull = 1, kEscaped = 2, kNoFailure = 3 };

struct Export {
  const char* name;
  void (*setup)(const Module&);
  // Returns the tree (or a non-null marker) the call answered.
  const void* (*call)(const Module&);
  bool null_allowed_once;
};

void Nothing(const Module&) {}
void Started(const Module& m) { m.StartDLL(); }
void Reported(const Module& m) {
  m.StartDLL();
  m.GetCPUInfo();
}

const Export kExports[] = {
    {"StartDLL", Nothing, [](const Module& m) -> const void* { return m.StartDLL() >= 0 ? &m : nullptr; }, false},
    {"SetCTEntryPoint", Started,
     [](const Module& m) -> const void* {
       return m.SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ? &m : nullptr;
     },
     false},
    {"GetCPUInfo", Started, [](const Module& m) -> const void* { return m.GetCPUInfo(); }, true},
    {"GetCPUInfo again", Reported, [](const Module& m) -> const void* { return m.GetCPUInfo(); }, true},
    {"GetCPUFeatureFlag", Started,
     [](const Module& m) -> const void* { return m.GetCPUFeatureFlag(0x0383FBFF, 1, nullptr); }, true},
    {"GetExtDLLVersion", Nothing, [](const Module& m) -> const void* { return m.GetExtDLLVersion(); }, false},
    {"StopDLL", Reported,
     [](const Module& m) -> const void* {
       m.StopDLL();
       return &m;
     },
     false},
};

[[noreturn]] void Child(const char* path, const Export& e, long n) {
  Module m = Load(path);
  e.setup(m);
  const void* result = nullptr;
  g_count = 0;
  g_fail_at = n;
  g_armed = true;
  try {
    result = e.call(m);
  } catch (...) {
    g_armed = false;
    _exit(kEscaped);
  }
  g_armed = false;
  if (g_count < n) _exit(kNoFailure);
  if (result == nullptr) _exit(kNull);
  // What was built after a failure must still free cleanly.
  m.StopDLL();
  _exit(kTree);
}

struct Tally {
  long points = 0, trees = 0, nulls = 0, escaped = 0, crashed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  const long kBatch = 16, kLimit = 200000;
  int failed = 0, passed = 0;
  for (const Export& e : kExports) {
    Tally t;
    bool done = false;
    for (long first = 1; !done && first < kLimit; first += kBatch) {
      std::vector<std::pair<pid_t, long>> children;
      for (long n = first; n < first + kBatch; ++n) {
        pid_t pid = fork();
        if (pid == 0) Child(path, e, n);
        children.push_back({pid, n});
      }
      for (auto& [pid, n] : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status)) {
          ++t.crashed;
          std::printf("  %s: allocation %ld: crashed (signal %d)\n", e.name, n, WTERMSIG(status));
          continue;
        }
        switch (WEXITSTATUS(status)) {
          case kNoFailure:
            done = true;
            break;
          case kTree:
            ++t.trees;
            break;
          case kNull:
            ++t.nulls;
            break;
          case kEscaped:
            ++t.escaped;
            std::printf("  %s: allocation %ld: an exception left the export\n", e.name, n);
            break;
          default:
            ++t.crashed;
            std::printf("  %s: allocation %ld: exit %d\n", e.name, n, WEXITSTATUS(status));
        }
        if (!done) ++t.points;
      }
    }
    // Points counted past the first child that met no failure are not points.
    t.points = t.trees + t.nulls + t.escaped + t.crashed;
    bool ok = t.escaped == 0 && t.crashed == 0 && t.nulls <= (e.null_allowed_once ? 1 : 0) && done;
    std::printf("%-18s %5ld allocation points: %ld answered, %ld null, %ld escaped, %ld crashed  %s\n", e.name,
                t.points, t.trees, t.nulls, t.escaped, t.crashed, ok ? "ok" : "FAILED");
    (ok ? passed : failed)++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
