// The utilities' late-bound calls: AlphaBlend reaches the stand-in
// msimg32 beside this program with its eleven arguments; the layered-window
// calls find nothing in user32 and answer 0.
#include "sysutil/late_bound.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "latebind/msimg32_record.h"
#include "platform/win_kernel.h"

namespace {

// The stand-in's record, read through a library handle of the test's own.
class Msimg32Record {
 public:
  Msimg32Record() : lib_(LoadLibraryA("msimg32.dll")) {}
  ~Msimg32Record() {
    if (lib_ != nullptr) FreeLibrary(lib_);
  }
  Msimg32Record(const Msimg32Record&) = delete;
  Msimg32Record& operator=(const Msimg32Record&) = delete;
  bool loaded() const { return lib_ != nullptr; }
  unsigned Count() const { return Proc<QelvAlphaBlendCallCountProc>("QelvAlphaBlendCallCount")(); }
  const QelvAlphaBlendCall* Last() const { return Proc<QelvAlphaBlendLastCallProc>("QelvAlphaBlendLastCall")(); }
  void SetResult(int r) const { Proc<QelvAlphaBlendSetResultProc>("QelvAlphaBlendSetResult")(r); }

 private:
  template <typename F>
  F Proc(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib_, name)));
  }
  HMODULE lib_;
};

TEST(LateBound, AlphaBlendArrivesWithItsArguments) {
  Msimg32Record record;
  ASSERT_TRUE(record.loaded());
  struct Case {
    AlphaBlendArgs args;
    int answered;  // what the stand-in returns
    BOOL result;   // what the call gives: a truth value
  };
  const Case cases[] = {
      {{0x1000, 0x2000, 1, 2, 3, 4, 5, 6, 7, 8, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}}, 1, TRUE},
      {{0xFFFFF000u, 0x4, -1, -2, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0, 0, 640, 480, {AC_SRC_OVER, 1, 128, 0}}, 0, FALSE},
      {{0, 0, 0, 0, 0, 0, 9, 9, 9, 9, {0, 2, 1, 0}}, 7, TRUE},
  };
  const unsigned before = record.Count();
  for (const Case& c : cases) {
    record.SetResult(c.answered);
    EXPECT_EQ(c.result, SendAlphaBlend(CallAlphaBlend, c.args));
    ExpectRecorded(c.args, record.Last());
  }
  EXPECT_EQ(before + 3, record.Count());
  record.SetResult(1);
}

TEST(LateBound, LayeredWindowCallsFindNothing) {
  POINT at{1, 2};
  SIZE size{3, 4};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_EQ(FALSE, CallSetLayeredWindowAttributes(nullptr, 0x00FF00FF, 128, LWA_ALPHA));
  EXPECT_EQ(FALSE, CallUpdateLayeredWindow(nullptr, nullptr, &at, &size, nullptr, &at, 0, &blend, ULW_ALPHA));
}

}  // namespace
