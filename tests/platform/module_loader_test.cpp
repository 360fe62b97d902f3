#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/win_kernel.h"
#include "platform/win_registry.h"

namespace {

std::string ProgramName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(p.rfind('/') + 1);
}

TEST(ModuleLoader, SystemLibrariesAreThePlatformsOwnTables) {
  HMODULE k = LoadLibraryA("kernel32.dll");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(LoadLibraryA("KERNEL32.DLL"), k) << "one handle, counted";
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "GetLastError")), reinterpret_cast<void*>(&GetLastError));
  EXPECT_EQ(GetProcAddress(k, "getlasterror"), nullptr) << "names are exact";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  HMODULE u = LoadLibraryA("USER32.DLL");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(u, "wsprintfA")), reinterpret_cast<void*>(&wsprintfA));
  HMODULE a = LoadLibraryA("ADVAPI32.DLL");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(a, "RegOpenKeyExA")), reinterpret_cast<void*>(&RegOpenKeyExA));
  EXPECT_TRUE(FreeLibrary(k));
  EXPECT_TRUE(FreeLibrary(k));
  EXPECT_TRUE(FreeLibrary(u));
  EXPECT_TRUE(FreeLibrary(a));
}

TEST(ModuleLoader, UnknownNamesGiveNull) {
  for (const char* name : {"NOSUCH.DLL", "OTHER.EXE", "libc.so.6", "relative/dir/X.DLL", "C:\\WINDOWS\\X.DLL", ""}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_NE(GetLastError(), 0u) << name;
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
}

TEST(ModuleLoader, TheRunningProgramByItsName) {
  std::string exe = ProgramName();
  for (char& c : exe) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  HMODULE self = LoadLibraryA((exe + ".EXE").c_str());
  ASSERT_NE(self, nullptr);
  // The program's own symbols only: not those of the libraries it uses.
  EXPECT_EQ(GetProcAddress(self, "malloc"), nullptr);
  EXPECT_TRUE(FreeLibrary(self));
  EXPECT_FALSE(FreeLibrary(self)) << "released already";
}

}  // namespace
