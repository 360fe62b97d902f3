// The user32 services without a window system, and the late-bound drawing
// functions that are not there.
#include <gtest/gtest.h>

#include <cstring>

#include "support/scoped_env.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"

namespace {

using qelv_test::ScopedEnv;

TEST(GetSystemMetrics, RemoteSessionIsAnSshSession) {
  struct Case {
    const char* ssh_connection;
    int index;
    int want;
  };
  // The variable matters to SM_REMOTESESSION alone: a screen size is 0 even inside an SSH session,
  // and so is an index that does not exist. A null entry stands for a variable that is not set.
  const Case cases[] = {
      {"192.0.2.1 50022 192.0.2.2 22", SM_REMOTESESSION, 1},
      {"", SM_REMOTESESSION, 0},
      {nullptr, SM_REMOTESESSION, 0},
      {"192.0.2.1 50022 192.0.2.2 22", SM_CXSCREEN, 0},
      {nullptr, -1, 0},
  };
  for (const Case& c : cases) {
    ScopedEnv ssh("SSH_CONNECTION", c.ssh_connection);
    EXPECT_EQ(c.want, GetSystemMetrics(c.index)) << (c.ssh_connection ? c.ssh_connection : "(unset)") << " "
                                                 << c.index;
  }
}

TEST(PeekMessage, ThereIsNoQueueSoNoMessage) {
  MSG msg;
  // A pattern that a cleared or filled-in record would not keep, so the first byte shows whether
  // the call wrote to it.
  std::memset(&msg, 0xAB, sizeof msg);
  for (UINT remove : {PM_NOREMOVE, PM_REMOVE, PM_NOREMOVE | PM_NOYIELD}) {
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, remove));
    EXPECT_EQ(0xABu, reinterpret_cast<unsigned char*>(&msg)[0]) << "the record is left alone";
  }
  EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE));
}

// No msimg32 beside this program, and no layered windows in our user32:
// a late-bound call finds nothing to call.
TEST(LateBinding, TheDrawingFunctionsAreNotThere) {
  struct Library {
    const char* name;
    const char* function;
    bool library_exists;
  };
  // Each library is asked for in both cases, as names are matched without regard to case. The
  // first two fail at loading, the others only at the function.
  const Library cases[] = {
      {"msimg32.dll", "AlphaBlend", false},
      {"MSIMG32.DLL", "AlphaBlend", false},
      {"user32.dll", "SetLayeredWindowAttributes", true},
      {"USER32.DLL", "UpdateLayeredWindow", true},
      {"user32.dll", "UpdateLayeredWindowIndirect", true},
  };
  for (const Library& c : cases) {
    SetLastError(0);
    HMODULE lib = LoadLibraryA(c.name);
    EXPECT_EQ(c.library_exists, lib != nullptr) << c.name;
    if (lib == nullptr) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError()) << c.name;
      // Without a library there is no function to look up and nothing to free.
      continue;
    }
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(GetProcAddress(lib, c.function))) << c.function;
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError()) << c.function;
    // A function that does exist is found through the same handle, so the null above means a
    // missing function and not a broken lookup.
    EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(lib, "GetSystemMetrics")));
    EXPECT_TRUE(FreeLibrary(lib));
  }
}

}  // namespace
