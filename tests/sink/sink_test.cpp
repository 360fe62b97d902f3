// The log sink and the module's lifecycle, with real shared libraries laid
// out as the product lays them out. Each scenario is its own program in
// its own folder (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "infotree/info_item.h"
#include "module/exports.h"
#include "platform/debug_output.h"

namespace {

class Sink : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qelv-sink-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    setenv("QELV_TEST_SINK", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QELV_TEST_SINK");
    unlink(path_.c_str());
  }
  std::vector<std::string> Read() const {
    std::ifstream in(path_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string path_;
};

using Lines = std::vector<std::string>;

#if defined(SCENARIO_CORE)
// The core library exports the log function: every line goes there.
TEST_F(Sink, CoreLibraryTakesEveryLine) {
  EXPECT_NE(LogDebug("first"), 0);
  EXPECT_NE(LogDebug(""), 0);
  std::string long_line(70000, 'x');
  LogDebug(long_line.c_str());
  Lines lines = Read();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "core|log|first");
  EXPECT_EQ(lines[1], "core|log|");
  EXPECT_EQ(lines[2], "core|log|" + long_line) << "passed on whole";
}

TEST_F(Sink, StopBeforeStartLogsOneLine) {
  StopDLL();
  StopDLL();
  EXPECT_EQ(Read(), (Lines{"core|log|QELVCPU.DLL Stop DLL", "core|log|QELVCPU.DLL Stop DLL"}));
  EXPECT_EQ(g_pRootItem, nullptr);
}

// Without a host to check it, a dump that cannot be read is said at start
// (the processor is then this machine's). Each test runs in a process of
// its own, so the dump is read here first.
TEST_F(Sink, StartSaysWhyItsCpuidDumpIsNotUsed) {
  setenv("QELV_CPUID_DUMP", "/nonexistent/k5.txt", 1);
  StartDLL();
  StopDLL();
  unsetenv("QELV_CPUID_DUMP");
  Lines lines = Read();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "core|log|QELVCPU.DLL Start DLL");
  EXPECT_EQ(lines[1],
            "core|log|QELVCPU.DLL CPUID dump not used: /nonexistent/k5.txt: cannot read (No such file or directory)");
}

TEST_F(Sink, StartThenStopFreesTheEmptyRoot) {
  EXPECT_NE(StartDLL(), 0) << "the sink was loaded and released";
  ASSERT_NE(g_pRootItem, nullptr);
  EXPECT_EQ(g_pRootItem->GetChildCount(), 0);
  EXPECT_TRUE(g_pRootItem->m_strName.IsEmpty());
  StopDLL();
  EXPECT_EQ(g_pRootItem, nullptr);
  StopDLL();
  EXPECT_EQ(Read(), (Lines{"core|log|QELVCPU.DLL Start DLL", "core|log|QELVCPU.DLL Stop DLL",
                           "core|log|QELVCPU.DLL Clear All Memory", "core|log|QELVCPU.DLL Stop DLL"}));
}

TEST_F(Sink, StopFreesTheHeldTreeWithItsTrace) {
  StartDLL();
  g_pRootItem->SetName("R");
  g_pRootItem->AddChild(CString("A"), CString("1"));
  qelv::ScopedDebugCapture capture;
  StopDLL();
  EXPECT_EQ(capture.text(), "R  ><R\n");
}
#elif defined(SCENARIO_NOEXPORT)
// The core library is there but lacks the export: the line is dropped and
// the host executable (this program exports OutputLogDebug too) is not asked.
TEST_F(Sink, CoreWithoutExportDropsTheLine) {
  EXPECT_NE(LogDebug("lost"), 0);
  EXPECT_TRUE(Read().empty());
}
#elif defined(SCENARIO_HOST)
// No core library: the running program, named qelvcheck, takes the lines.
TEST_F(Sink, HostExecutableTakesTheLines) {
  EXPECT_NE(LogDebug("to host"), 0);
  EXPECT_NE(LogMessage(42), 0);
  EXPECT_EQ(Read(), (Lines{"host|log|to host", "host|message|42"}));
}
#elif defined(SCENARIO_NONE)
// Neither library: nothing happens, the result is 0. A core library
// planted in the working directory must not be loaded.
TEST_F(Sink, NoSinkGivesZero) {
  EXPECT_EQ(LogDebug("nowhere"), 0);
  EXPECT_EQ(LogMessage(1), 0);
  EXPECT_EQ(StartDLL(), 0);
  StopDLL();
  EXPECT_TRUE(Read().empty());
}

TEST_F(Sink, LibraryInWorkingDirectoryIsIgnored) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(QELV_PLANTED_DIR), 0);
  ASSERT_EQ(access("libqelvcore.so", R_OK), 0) << "the planted library is there";
  EXPECT_EQ(LogDebug("planted?"), 0);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_TRUE(Read().empty());
}
#endif

}  // namespace
