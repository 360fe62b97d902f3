// The handle table: numbers, not pointers; one kind never read as another.
#include "platform/handles.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win_file.h"
#include "platform/win_kernel.h"

namespace qelv::handles {
namespace {

// Counts its living instances in the caller's integer, which must outlive the table's entry; this
// shows when the table destroys an object.
struct Counted : Object {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  ~Counted() override { --*alive_; }
  int* alive_;
};
struct Other : Object {};

TEST(Handles, NumbersOfOneKindClosedOnce) {
  int alive = 0;
  HANDLE a = Add(std::make_unique<Counted>(&alive));
  HANDLE b = Add(std::make_unique<Other>());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4, 0u);
  EXPECT_NE(Get<Counted>(a), nullptr);
  EXPECT_EQ(Get<Counted>(b), nullptr) << "another kind";
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(Close(a));
  // Close destroys the object at once, not at some later clean-up.
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(Close(a)) << "closed twice";
  EXPECT_EQ(Get<Counted>(a), nullptr);
  EXPECT_TRUE(Close(b));
}

TEST(Handles, ForgedAndPseudoHandlesAreRefused) {
  int local = 0;
  // Besides null and the pseudo handles these are a stack address, a number that is no multiple of
  // four, and 4 * (2^20 + 8) = 0x400020, a multiple of four under which nothing was added. Looking
  // them up must not touch memory through them.
  for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, GetCurrentThread(),
                   static_cast<HANDLE>(&local), reinterpret_cast<HANDLE>(uintptr_t{6}),
                   reinterpret_cast<HANDLE>(uintptr_t{4} * ((uintptr_t{1} << 20) + 8))}) {
    EXPECT_EQ(Find(h), nullptr) << h;
    EXPECT_FALSE(Close(h)) << h;
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h)) << h;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << h;
  }
}

// A handle of another kind is no file: ReadFile refuses it, CloseHandle
// releases it.
TEST(Handles, FileCallsRefuseOtherKinds) {
  HANDLE other = Add(std::make_unique<Other>());
  char buf[4];
  DWORD got = 99;
  EXPECT_FALSE(ReadFile(other, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The count is cleared even when the handle is refused, so the caller never sees the old 99.
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(CloseHandle(other));
}

}  // namespace
}  // namespace qelv::handles
