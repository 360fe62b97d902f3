/*
 * Loads modules by their Windows names and checks which source answers: an export table registered
 * in the program, a shared object in the program's own folder, or the program itself. LoadLibraryA
 * gives a counted handle, GetProcAddress looks names up through it, and FreeLibrary undoes one
 * load. Several tests ask for a name before its library exists, since a remembered miss must not
 * hide one that comes later; keep that order. Files put beside the program carry the process id in
 * their names and are removed again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/win_kernel.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"

namespace {

// readlink adds no NUL, so the length comes from its result, and a failure gives "". Without a
// slash rfind gives npos, and npos + 1 is 0, which keeps the whole string.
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
  // Comparing with the function linked into the test proves that the platform's own code is handed
  // out, not a copy from elsewhere.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "GetLastError")), reinterpret_cast<void*>(&GetLastError));
  EXPECT_EQ(GetProcAddress(k, "getlasterror"), nullptr) << "names are exact";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  HMODULE u = LoadLibraryA("USER32.DLL");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(u, "wsprintfA")), reinterpret_cast<void*>(&wsprintfA));
  HMODULE a = LoadLibraryA("ADVAPI32.DLL");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(a, "RegOpenKeyExA")), reinterpret_cast<void*>(&RegOpenKeyExA));
  // Released twice because it was loaded twice, in two spellings that share one handle.
  EXPECT_TRUE(FreeLibrary(k));
  EXPECT_TRUE(FreeLibrary(k));
  EXPECT_TRUE(FreeLibrary(u));
  EXPECT_TRUE(FreeLibrary(a));
}

TEST(ModuleLoader, UnknownNamesGiveNull) {
  for (const char* name : {"NOSUCH.DLL", "OTHER.EXE", "libc.so.6", "relative/dir/X.DLL", "C:\\WINDOWS\\X.DLL", ""}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    // The names fail for different reasons, so only the presence of some error is checked.
    EXPECT_NE(GetLastError(), 0u) << name;
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
}

TEST(ModuleLoader, TheRunningProgramByItsName) {
  std::string exe = ProgramName();
  // The cast keeps toupper defined for bytes above 0x7F. A program called foo_test is asked for as
  // "FOO_TEST.EXE", so the match must ignore both case and the extension.
  for (char& c : exe) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  HMODULE self = LoadLibraryA((exe + ".EXE").c_str());
  ASSERT_NE(self, nullptr);
  // The program's own symbols only: not those of the libraries it uses.
  EXPECT_EQ(GetProcAddress(self, "malloc"), nullptr);
  EXPECT_TRUE(FreeLibrary(self));
  EXPECT_FALSE(FreeLibrary(self)) << "released already";
}

std::string ProgramDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Inserting the stream buffer leaves the input's state good after a full copy, so false means that
// a file could not be opened or that nothing could be copied.
bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in.good() && out.good();
}

// Names are worked out once, but the folder is looked at on every load: a
// library put there later is found, one taken away is not.
TEST(ModuleLoader, TheFolderIsLookedAtOnEveryLoad) {
  const std::string id = std::to_string(getpid());
  // The name is expected to map to lower case with "lib" in front and ".so" behind: for id 42,
  // "QELVLATER42.DLL" is libqelvlater42.so. The id keeps parallel runs from using each other's
  // files.
  const std::string name = "QELVLATER" + id + ".DLL";
  const std::string file = ProgramDir() + "/libqelvlater" + id + ".so";
  EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  const std::string core = std::string(QELV_BUILD_DIR) + "/tests/sink/core/libqelvcore.so";
  if (access(core.c_str(), R_OK) != 0) GTEST_SKIP() << "no core library built at " << core;
  ASSERT_TRUE(CopyFile(core, file));
  HMODULE later = LoadLibraryA(name.c_str());
  EXPECT_NE(later, nullptr);
  // An export of the core library shows that the copied file was really loaded.
  EXPECT_NE(GetProcAddress(later, "QELVOutputLogDebug"), nullptr);
  EXPECT_TRUE(FreeLibrary(later));
  // The handle is released first, so the next load has to look in the folder and cannot be
  // answered by a module still held.
  unlink(file.c_str());
  EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr);
}

// A miss is remembered while its folder stays as it was: however the
// library comes in after a miss, the next load finds it.
TEST(ModuleLoader, ALibraryThatComesInAfterAMissIsFound) {
  const std::string core = std::string(QELV_BUILD_DIR) + "/tests/sink/core/libqelvcore.so";
  if (access(core.c_str(), R_OK) != 0) GTEST_SKIP() << "no core library built at " << core;
  const std::string id = std::to_string(getpid());
  // Staged in the same folder as the target, because rename works only within one file system.
  const std::string staged = ProgramDir() + "/qelvstaged" + id + ".tmp";
  struct Way {
    const char* how;
    bool (*put)(const std::string& core, const std::string& staged, const std::string& file);
  };
  // A copy appears first and is filled afterwards, a rename brings in a finished file in one step,
  // and a link adds a name for a file that is older than the miss. Each must end the remembered
  // miss.
  const Way ways[] = {
      {"copied", [](const std::string& c, const std::string&, const std::string& f) { return CopyFile(c, f); }},
      {"renamed",
       [](const std::string& c, const std::string& s, const std::string& f) {
         return CopyFile(c, s) && rename(s.c_str(), f.c_str()) == 0;
       }},
      {"linked", [](const std::string& c, const std::string&, const std::string& f) {
         return symlink(c.c_str(), f.c_str()) == 0;
       }}};
  for (const Way& way : ways) {
    const std::string name = std::string("QELVCOMES") + way.how + id + ".DLL";
    const std::string file = ProgramDir() + "/libqelvcomes" + way.how + id + ".so";
    // Repeated so that the later rounds can be answered from the remembered miss and not only from
    // a first search.
    for (int miss = 0; miss < 3; ++miss) EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr) << way.how;
    ASSERT_TRUE(way.put(core, staged, file)) << way.how;
    HMODULE h = LoadLibraryA(name.c_str());
    EXPECT_NE(h, nullptr) << way.how;
    if (h != nullptr) {
      EXPECT_TRUE(FreeLibrary(h)) << way.how;
    }
    unlink(file.c_str());
    // Cleans up after a rename that failed; when the staged file is already gone, the failing
    // unlink does no harm.
    unlink(staged.c_str());
    EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr) << way.how << ": taken away";
  }
}

void Nothing() {}
// The pair of nulls ends the list. Both constants last as long as the program, so the pointer
// given to RegisterExportTable stays valid.
const qelv::ExportEntry kLaterEntries[] = {{"Nothing", reinterpret_cast<FARPROC>(&Nothing)}, {nullptr, nullptr}};
const qelv::ExportTable kLaterTable = {"QELVTABLE.DLL", kLaterEntries};

// A table registered after its name was asked for answers to it.
TEST(ModuleLoader, ATableRegisteredLaterAnswersItsName) {
  // Must come before the registration: it creates the miss that the new table then has to
  // override, in another case of the name too.
  EXPECT_EQ(LoadLibraryA("QELVTABLE.DLL"), nullptr);
  qelv::RegisterExportTable(&kLaterTable);
  HMODULE table = LoadLibraryA("qelvtable.dll");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(table, "Nothing")), reinterpret_cast<void*>(&Nothing));
  EXPECT_TRUE(FreeLibrary(table));
}

// The program's answers are kept, the missing ones as well.
TEST(ModuleLoader, TheProgramAnswersAlike) {
  std::string exe = ProgramName();
  for (char& c : exe) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // The later rounds may be served from kept answers and must not differ from the first. The error
  // is cleared each time, so a remembered miss has to set ERROR_PROC_NOT_FOUND again.
  for (int round = 0; round < 3; ++round) {
    HMODULE self = LoadLibraryA((exe + ".EXE").c_str());
    ASSERT_NE(self, nullptr) << round;
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(self, "malloc"), nullptr) << round;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << round;
    EXPECT_TRUE(FreeLibrary(self)) << round;
    // The second release must fail in each round, which shows that the count went back to zero and
    // no load was left over.
    EXPECT_FALSE(FreeLibrary(self)) << round;
  }
  EXPECT_EQ(LoadLibraryA("NOTTHISPROGRAM.EXE"), nullptr);
}

}  // namespace
