// qelvcheck's files: where an output goes, what is left beside it, and how
// input files are read (once, bounded, from pipes too).
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "run_qelvcheck.h"

using namespace qelv_e2e;

namespace {

const std::string kK5 = kData + "/cpuid/AuthenticAMD0000500_K5_CPUID.txt";
// Used by all the output tests. kSimulated is joined on directly, so it has to start with a blank
// of its own.
const std::string kJson = "--format json" + kSimulated;
// A registry file that gives the maker name a text of its own. If that text shows up in a report,
// the file was read and used.
const std::string kMakerReg =
    "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\r\n\"GenuineIntel\"=\"Maker From A File\"\r\n";

// The expected output, taken from standard output once and kept for the rest of the run. Comparing
// files with it works only because the simulated processor gives the same report each time.
const std::string& Report() {
  static const std::string report = Qelvcheck(kJson).out;
  return report;
}

// Names beginning with a dot are kept, since the temporary files have such names and must show up
// here. A folder that cannot be opened gives an empty set.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// Looks at the link itself, not at what it points to. The structure starts zeroed, so after a
// failed call the mode is 0 and each file type check is false.
struct stat Lstat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

TEST(Files, FifoIsWrittenThrough) {
  TempDir tmp;
  std::string fifo = tmp.File("fifo");
  // File with a name alone must not create anything, as mkfifo fails when the path exists.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO for writing waits for a reader, so the reader has to be under way before
  // qelvcheck starts.
  std::thread reader([&] { got = Slurp(fifo); });
  Result r = Qelvcheck(kJson + " --output " + fifo);
  // A run that never opened the FIFO must not leave the reader waiting.
  int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // Normally the reader has finished and the open fails, as a non-blocking open for writing does
  // without a reader. If it is still waiting, the open succeeds and this close gives it an end of
  // file.
  if (unblock >= 0) close(unblock);
  // After the join the thread no longer touches got, so it can be compared.
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  // The comparison sits inside EXPECT_TRUE so that a failure does not print two whole reports.
  EXPECT_TRUE(got == Report());
  // Had the output been put in place by a rename, a regular file would stand here now.
  EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
  EXPECT_EQ(Entries(tmp.path()), std::set<std::string>{"fifo"});
}

TEST(Files, DeviceNodesAreWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  TempDir tmp;
  std::string null = tmp.File("null"), full = tmp.File("full");
  // 1,3 and 1,7 are the Linux numbers of /dev/null and /dev/full. With nodes of its own, the test
  // can see whether one gets replaced without putting the system's at risk.
  ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  Result r = Qelvcheck(kJson + " --output " + null);
  EXPECT_EQ(r.status, 0) << r.err;
  r = Qelvcheck(kJson + " --output " + full);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(OneErrorLine(r)) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  // What goes to standard output is checked as well: the report too, which
  // is larger than the output's buffer.
  for (const std::string& args : {std::string("--help"), std::string("--version"), kJson}) {
    // The shell opens the full device as standard output before qelvcheck starts, so the failure
    // appears only when the text is written out.
    r = QelvcheckInBash("exec >" + full + ";", args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("standard output: No space left on device"), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_TRUE(S_ISCHR(Lstat(null).st_mode));
  EXPECT_TRUE(S_ISCHR(Lstat(full).st_mode));
  EXPECT_EQ(Entries(tmp.path()), (std::set<std::string>{"full", "null"}));
}

TEST(Files, OwnDescriptorsAndDashAreWrittenThrough) {
  TempDir tmp;
  std::string file = tmp.File("fd3.json");
  // The shell opens descriptor 3 and qelvcheck inherits it. Each exec empties the file again, so
  // the second comparison cannot pass on what the first run wrote.
  Result r = QelvcheckInBash("exec 3>" + file + ";", kJson + " --output /proc/self/fd/3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Slurp(file) == Report());
  r = QelvcheckInBash("exec 3>" + file + ";", kJson + " --output /dev/fd/3");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Slurp(file) == Report());
  r = Qelvcheck(kJson + " --output -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == Report());
  EXPECT_EQ(Entries(tmp.path()), std::set<std::string>{"fd3.json"});
}

// Both links are relative and count from folder a, where they lie, not from the working directory.
// The new contents must land in b and the links must stay links.
TEST(Files, SymlinkTargetIsReplacedInItsOwnFolder) {
  TempDir tmp;
  ASSERT_EQ(mkdir((tmp.path() + "/a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tmp.path() + "/b").c_str(), 0755), 0);
  std::string real = tmp.File("b/real.json", "old\n");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink("../b/real.json", (tmp.path() + "/a/report").c_str()), 0);
  // This link's target does not exist yet; the run has to create it in b.
  ASSERT_EQ(symlink("../b/new.json", (tmp.path() + "/a/dangling").c_str()), 0);
  Result r = Qelvcheck(kJson + " --output " + tmp.path() + "/a/report");
  EXPECT_EQ(r.status, 0) << r.err;
  r = Qelvcheck(kJson + " --output " + tmp.path() + "/a/dangling");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISLNK(Lstat(tmp.path() + "/a/report").st_mode));
  EXPECT_TRUE(S_ISLNK(Lstat(tmp.path() + "/a/dangling").st_mode));
  EXPECT_TRUE(Slurp(real) == Report());
  EXPECT_EQ(Lstat(real).st_mode & 07777, 0640u);
  EXPECT_TRUE(Slurp(tmp.path() + "/b/new.json") == Report());
  // Folder a holds nothing but the links, so no temporary file was left beside the link either.
  EXPECT_EQ(Entries(tmp.path() + "/a"), (std::set<std::string>{"dangling", "report"}));
  EXPECT_EQ(Entries(tmp.path() + "/b"), (std::set<std::string>{"new.json", "real.json"}));
}

TEST(Files, FilesKeepTheirModeAndNewOnesFollowTheUmask) {
  TempDir tmp;
  std::string kept = tmp.File("kept.json", "old\n");
  // 0604 is not what a common umask makes of a new file (022 gives 0644), so finding it again
  // shows the mode was carried over.
  ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
  Result r = Qelvcheck(kJson + " --output " + kept);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lstat(kept).st_mode & 07777, 0604u);
  // A new file gets 0666 without the bits of the umask: 027 leaves 0640 and 002 leaves 0664.
  for (auto [mask, mode] : {std::pair<const char*, unsigned>{"027", 0640u}, {"002", 0664u}}) {
    std::string made = tmp.File(std::string("new-") + mask + ".json");
    r = QelvcheckInBash(std::string("umask ") + mask + ";", kJson + " --output " + made);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lstat(made).st_mode & 07777, mode) << mask;
    EXPECT_TRUE(Slurp(made) == Report());
  }
}

// The process id of a process that has ended.
pid_t EndedProcess() {
  pid_t pid = fork();
  // _exit leaves at once, without running the exit handlers or flushing the buffers the child
  // copied from the test.
  if (pid == 0) _exit(0);
  // Until it is waited for, an ended child still holds its process id and would look alive.
  waitpid(pid, nullptr, 0);
  return pid;
}

// A temporary name is made of a dot, the target's name, the process id and a suffix. Only the file
// of this target whose process has ended may go: the test's own id stands for a live run, and the
// third file belongs to another target.
TEST(Files, StaleTemporaryFilesOfEndedRunsAreRemoved) {
  TempDir tmp;
  std::string target = tmp.File("report.json", "old\n");
  std::string stale = ".report.json.qelv-" + std::to_string(EndedProcess()) + "-abc123";
  std::string live = ".report.json.qelv-" + std::to_string(getpid()) + "-def456";
  std::string other = ".other.json.qelv-" + std::to_string(EndedProcess()) + "-ghi789";
  for (const std::string& name : {stale, live, other}) tmp.File(name, "partial");
  Result r = Qelvcheck(kJson + " --output " + target);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Entries(tmp.path()), (std::set<std::string>{"report.json", live, other}));
}

TEST(Files, FileSizeLimitIsAnErrorAndLeavesNothing) {
  TempDir tmp;
  std::string target = tmp.File("report.json", "old\n");
  // 1 KiB: the JSON report is larger.
  Result r = QelvcheckInBash("ulimit -f 1;", kJson + " --output " + target);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(OneErrorLine(r)) << r.err;
  // Passing the limit also raises SIGXFSZ, which by default ends the process; a status of 1 with
  // this message means the failed write was reported instead.
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(target), "old\n");
  EXPECT_EQ(Entries(tmp.path()), std::set<std::string>{"report.json"});
}

TEST(Files, SignalsWaitUntilTheTemporaryFileIsGone) {
#ifndef QELV_SIGNAL_SHIM
  // The build names the library to preload; without it there is no way to time the signal.
  GTEST_SKIP() << "no preloaded library under the sanitizers";
#else
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir tmp;
    std::string target = tmp.File("report.json", "old\n");
    Result r = QelvcheckInBash(std::string("LD_PRELOAD=") + QELV_SIGNAL_SHIM + " QELV_TEST_SIGNAL=" + std::to_string(sig),
                               kJson + " --output " + target);
    // The run still ends as one stopped by the signal, for example 143 for SIGTERM (15), but only
    // after the new report is in place and complete.
    EXPECT_EQ(r.status, 128 + sig) << sig << ": " << r.err;
    EXPECT_TRUE(Slurp(target) == Report()) << sig;
    EXPECT_EQ(Entries(tmp.path()), std::set<std::string>{"report.json"}) << sig;
  }
#endif
}

// The two inputs test the limit in different ways: /dev/zero has no end and no size to ask for,
// while the sparse file shows its 2 GiB beforehand.
TEST(Files, InputsPastTheLimitAreRefusedUnread) {
  TempDir tmp;
  std::string sparse = tmp.File("sparse", "x");
  // The shift is done in off_t, because 2 << 30 does not fit an int.
  ASSERT_EQ(truncate(sparse.c_str(), off_t{2} << 30), 0);
  const std::string none = " --smbios none --wmi none";
  struct Case {
    std::string prefix, args, names;
  } cases[] = {
      {"", "--registry /dev/zero", "/dev/zero"},
      {"", "--read-archive /dev/zero", "/dev/zero"},
      {"", "--cpuid-dump /dev/zero", "/dev/zero"},
      {"", "--registry " + sparse, sparse},
      {"", "--cpuid-dump " + sparse, sparse},
      {"QELV_REGISTRY=/dev/zero", "", "/dev/zero"},
      {"QELV_CPUID_DUMP=" + sparse, "", sparse},
  };
  for (const Case& c : cases) {
    Result r = QelvcheckInBash(c.prefix, c.args + none);
    EXPECT_EQ(r.status, 1) << c.prefix << c.args;
    EXPECT_TRUE(OneErrorLine(r)) << r.err;
    EXPECT_NE(r.err.find(c.names + ": cannot read (larger than 64 MiB)"), std::string::npos) << r.err;
  }
}

TEST(Files, PipesAndProcessSubstitutionAreRead) {
  TempDir tmp;
  std::string reg = tmp.File("maker.reg", kMakerReg);
  const std::string none = "--format json --smbios none --wmi none";
  const std::string k5 = Qelvcheck(none + " --cpuid-dump " + kK5).out;
  // Makes sure the dump really shapes the report; otherwise the comparisons below would prove
  // nothing.
  ASSERT_NE(k5.find("AMD"), std::string::npos);
  // Bash turns <(...) into the path of a pipe. Its bytes can be read only once, so opening the
  // file first to check it and again to use it would find it empty.
  Result r = QelvcheckInBash("", none + " --cpuid-dump <(cat " + kK5 + ")");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == k5);
  r = QelvcheckInBash("cat " + kK5 + " |", none + " --cpuid-dump /dev/stdin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == k5);
  r = QelvcheckInBash("", kJson + " --registry <(cat " + reg + ")");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Maker From A File"), std::string::npos);
}

// In QELV_REGISTRY a colon separates files, but the option takes one path, and a colon in it must
// not split it.
TEST(Files, RegistryFileInAFolderWithAColon) {
  TempDir tmp;
  ASSERT_EQ(mkdir((tmp.path() + "/a:b").c_str(), 0755), 0);
  std::string reg = tmp.File("a:b/maker.reg", kMakerReg);
  ASSERT_EQ(Report().find("Maker From A File"), std::string::npos);
  Result r = Qelvcheck(kJson + " --registry " + reg);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Maker From A File"), std::string::npos);
}

TEST(Files, FilesNamedInTheEnvironmentAreCheckedAsOptionsAre) {
  TempDir tmp;
  // The line has three register values where a CPUID dump line has four.
  std::string bad_dump = tmp.File("bad.txt", "CPUID 00000000: 00000001-756E6547-6C65746E\n");
  std::string bad_reg = tmp.File("bad.reg", "not a registry file\n");
  std::string good_reg = tmp.File("maker.reg", kMakerReg);
  // The third setting puts a good file before the bad one: a fault in a later file must still stop
  // the run.
  for (const std::string& setting : {"QELV_CPUID_DUMP=" + bad_dump, "QELV_REGISTRY=" + bad_reg,
                                     "QELV_REGISTRY=" + good_reg + ":" + bad_reg, std::string("QELV_CPUID_DUMP=/nonexistent")}) {
    Result r = QelvcheckInBash(setting, "--smbios none --wmi none");
    EXPECT_EQ(r.status, 1) << setting;
    EXPECT_TRUE(OneErrorLine(r)) << setting << ": " << r.err;
  }
  Result r = QelvcheckInBash("QELV_CPUID_DUMP=" + kK5, "--format json --smbios none --wmi none");
  EXPECT_EQ(r.status, 0) << r.err;
  // The variable and the option must lead to the same report, byte for byte.
  EXPECT_EQ(r.out, Qelvcheck("--format json --smbios none --wmi none --cpuid-dump " + kK5).out);
  r = QelvcheckInBash("QELV_REGISTRY=" + good_reg, kJson);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Maker From A File"), std::string::npos);
}

}  // namespace
