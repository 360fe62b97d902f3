// qelvcheck's command line as a script writer meets it: stable reports,
// replay files, processor choice and usage errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "run_qelvcheck.h"

using namespace qelv_e2e;

namespace {

// Each pass starts a separate process, and the set collapses equal outputs. Ten byte-identical
// reports leave one entry, and a single differing byte in one run leaves two.
TEST(Cli, TenRunsOfTheDefaultReportAreOne) {
  std::set<std::string> outputs;
  for (int i = 0; i < 10; ++i) {
    Result r = Qelvcheck("--format json");
    ASSERT_EQ(r.status, 0) << r.err;
    outputs.insert(r.out);
  }
  EXPECT_EQ(outputs.size(), 1u);
}

// This machine's report, saved and replayed: the same JSON, byte for byte.
TEST(Cli, SavedCpuidDumpReplaysThisMachinesReport) {
  TempDir tmp;
  std::string dump = tmp.File("this.cpuid");
  // Both runs say --smbios none, so no SMBIOS table takes part and the replay leans on the saved
  // CPUID dump.
  Result here = Qelvcheck("--format json --smbios none --save-cpuid-dump " + dump);
  ASSERT_EQ(here.status, 0) << here.err;
  Result replay = Qelvcheck("--format json --smbios none --cpuid-dump " + dump);
  ASSERT_EQ(replay.status, 0) << replay.err;
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole reports, as
  // EXPECT_EQ would.
  EXPECT_TRUE(replay.out == here.out);
  // Status 0 is not enough here, since a warning leaves it at 0. A dump without a clock draws such
  // a warning (see DumpWithoutAClockIsSaidOnce), so silence also shows that the saved dump carries
  // one.
  EXPECT_TRUE(replay.err.empty()) << replay.err;
}

// With a table from a file: both saves replay the same report.
TEST(Cli, SavedDumpAndTableReplayTheReport) {
  TempDir tmp;
  const std::string table = kData + "/smbios/ProLiant-DL585-G2.1.dmidump";
  std::string dump = tmp.File("this.cpuid"), saved = tmp.File("this.smbios");
  // The replay below reads the saved copy and not the original table, so equal reports show that
  // both written files are complete enough to stand in for their sources.
  Result here = Qelvcheck("--format json --smbios " + table + " --save-cpuid-dump " + dump + " --save-smbios " + saved);
  ASSERT_EQ(here.status, 0) << here.err;
  Result replay = Qelvcheck("--format json --cpuid-dump " + dump + " --smbios " + saved);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_TRUE(replay.out == here.out);
  EXPECT_TRUE(Slurp(saved) == Slurp(table)) << "a table at 0x20 is saved as it was";
  // No table read, none to save.
  Result none = Qelvcheck("--smbios " + tmp.path() + "/missing --save-smbios " + saved);
  // The first run already left a file at this path, so the exit status, not the file's absence, is
  // what tells that the save failed.
  EXPECT_EQ(none.status, 1);
}

TEST(Cli, CutTableIsUsedAndSaid) {
  TempDir tmp;
  const std::string whole = Slurp(kData + "/smbios/ProLiant-DL585-G2.1.dmidump");
  // The table must hold at least 100 bytes. With fewer, the unsigned subtraction wraps and substr
  // returns the whole text, leaving nothing cut.
  const std::string cut = tmp.File("cut.bin", whole.substr(0, whole.size() - 100));
  Result r = Qelvcheck("--format json --cpuid-dump " + kKatmai + " --wmi none --smbios " + cut);
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 tests only the start of the text, so this is a starts-with check: the
  // size warning has to come first.
  EXPECT_EQ(r.err.rfind("qelvcheck: warning: " + cut + ": SMBIOS table holds ", 0), 0u) << r.err;
  // Cut inside a structure: that one is dropped, and said too.
  EXPECT_NE(r.err.find("\nqelvcheck: warning: " + cut + ": SMBIOS structure at table offset "), std::string::npos);
  // Two newlines mean exactly the two warnings checked above. A third message fails the test even
  // though both searches succeed.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2);
}

TEST(Cli, PinningKeepsTheMachinesProcessorCount) {
  // The expected count is taken in the test's own process, which --cpu does not touch. On a
  // machine with 8 processors online both runs must report "8"; a "1" from the pinned run would
  // mean that pinning had leaked into the count. It is a string because the report stores the
  // value as text.
  const std::string count = std::to_string(sysconf(_SC_NPROCESSORS_ONLN));
  for (const char* cpu : {"", " --cpu 0"}) {
    Result r = Qelvcheck(std::string("--format json --smbios none --wmi none") + cpu);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json report = nlohmann::json::parse(r.out)["children"][0];
    EXPECT_EQ(report["children"][0]["name"], "CPU数");
    EXPECT_EQ(report["children"][0]["value"], count) << cpu;
  }
  // 65000 is a well-formed processor number, so it fails only against what this machine offers and
  // ends in status 1. A malformed one such as -1 is a usage error with status 2, checked in
  // UsageErrorsSayWhatWasExpected.
  Result r = Qelvcheck("--cpu 65000 --smbios none");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--cpu 65000: not a processor this run may use (0"), std::string::npos) << r.err;
}

TEST(Cli, DumpWithoutAClockIsSaidOnce) {
  TempDir tmp;
  // A cpuid -r dump of a Katmai: no clock in it.
  std::string text =
      "CPU 0:\n"
      "   0x00000000 0x00: eax=0x00000002 ebx=0x756e6547 ecx=0x6c65746e edx=0x49656e69\n"
      "   0x00000001 0x00: eax=0x00000673 ebx=0x00000000 ecx=0x00000000 edx=0x0387fbff\n"
      "   0x00000002 0x00: eax=0x03020101 ebx=0x00000000 ecx=0x00000000 edx=0x0c040843\n";
  std::string raw = tmp.File("katmai.raw", text);
  Result r = Qelvcheck("--smbios none --wmi none --cpuid-dump " + raw);
  EXPECT_EQ(r.status, 0);
  // Comparing the whole error text, not searching it, is what proves the warning appears once and
  // alone. The missing clock does not fail the run: the status stays 0.
  EXPECT_EQ(r.err, "qelvcheck: warning: " + raw +
                       ": the dump gives no clock, so the report shows 0 MHz; add a line \"# qelv: clock-mhz N\"\n");
  // This is the line the warning asks for, with 450 as N, put before otherwise unchanged text. The
  // clock line is thus the one difference between the noisy run and the silent one.
  std::string clocked = tmp.File("clocked.raw", "# qelv: clock-mhz 450\n" + text);
  r = Qelvcheck("--smbios none --wmi none --cpuid-dump " + clocked);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(Cli, UsageErrorsSayWhatWasExpected) {
  // Each error is only the middle of the message; the loop adds the program name and the help
  // hint. The first row becomes "qelvcheck: --width: expected a number from 1 to 100000, got 'abc'
  // (see qelvcheck --help)". No row creates its x or y file, so a conflict between options must be
  // reported ahead of any complaint about a file.
  struct Case {
    std::string args, error;
  } cases[] = {
      {"--width abc", "--width: expected a number from 1 to 100000, got 'abc'"},
      {"--width", "--width: expected a value"},
      {"--format xml", "--format: expected one of text, json, archive, got 'xml'"},
      {"--bogus", "unknown argument --bogus"},
      {"--format json --width 40", "--width has no effect with --format json"},
      {"--format archive --encoding cp932 --output x", "--encoding has no effect with --format archive"},
      {"--read-archive x --feature-flag 1", "--feature-flag has no effect with --read-archive"},
      {"--read-archive x --save-cpuid-dump y", "--save-cpuid-dump has no effect with --read-archive"},
      {"--smbios none --save-smbios y", "--save-smbios has no effect with --smbios none"},
      {"--cpu -1", "--cpu: expected a processor number from 0, got '-1'"},
  };
  for (const Case& c : cases) {
    Result r = Qelvcheck(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, "qelvcheck: " + c.error + " (see qelvcheck --help)\n") << c.args;
  }
}

TEST(Cli, TheLastOfARepeatedOptionWins) {
  Result once = Qelvcheck("--format json" + kSimulated);
  // Conflicts are judged on the final values, not in passing: --width 50 follows --format text,
  // but json wins in the end and leaves --width without effect, hence status 2.
  Result twice = Qelvcheck("--format text --width 50 --format json --wmi 100" + kSimulated);
  ASSERT_EQ(twice.status, 2) << "--width with json: " << twice.err;
  twice = Qelvcheck("--format text --format json --wmi 100" + kSimulated);
  EXPECT_EQ(twice.status, 0) << twice.err;
  // The first run named neither --format text nor --wmi 100, so equal output shows that the
  // overridden values left no trace.
  EXPECT_TRUE(twice.out == once.out);
}

TEST(Cli, ArchiveIsNotWrittenToATerminal) {
  // script(1) gives the run a terminal for its standard output.
  Result r = QelvcheckInBash("script -qec '", "--format archive" + kSimulated + "' /dev/null");
  // The -e flag makes script return the status of the command it ran, so this 2 is qelvcheck's
  // own. The quote opened in the prefix closes after the options, which makes the whole command
  // one argument of -c.
  EXPECT_EQ(r.status, 2);
  // The terminal carries both output streams, so the error message arrives in script's standard
  // output and is looked for in r.out.
  EXPECT_NE(r.out.find("--format archive writes binary; use --output FILE"), std::string::npos) << r.out << r.err;
  r = Qelvcheck("--format archive" + kSimulated);
  EXPECT_EQ(r.status, 0) << "not a terminal: " << r.err;
}

TEST(Cli, HelpNamesWhatOptionsTakeAndListsTheRest) {
  Result r = Qelvcheck("--help");
  ASSERT_EQ(r.status, 0);
  for (const char* text : {"--output FILE", "--width N", "--wmi auto|none|MHZ", "--feature-flag WORD", "--cpu N",
                           "--save-cpuid-dump FILE", "--save-smbios FILE", "Exit status:", "QELV_CPUID_DUMP",
                           "Examples:"}) {
    // EXPECT, not ASSERT, lets one run list all the texts the help lacks.
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

// A bad emulated identity is refused before the module runs: status 1,
// one line naming the bad word; a good one gives the report.
TEST(Cli, ABadOsVersionIsRefusedBeforeTheModuleLoads) {
  // A null word marks a setting that must be accepted; the loop then asks for silence and skips
  // the checks of the error line.
  struct Case {
    const char* setting;
    int status;
    const char* word;
  };
  const Case cases[] = {
      {"winxp", 1, "'winxp'"},
      {"win98 build=abc", 1, "build=abc"},
      {"nt4ws flavour=2", 1, "'flavour'"},
      {"win98 build=2223", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    // The single quotes keep a setting with a space, such as win98 build=2223, in one variable.
    // The last row sets the variable to nothing, which differs from leaving it unset and must be
    // accepted too.
    Result r = QelvcheckInBash(std::string("QELV_OS_VERSION='") + c.setting + "'", kSimulated);
    EXPECT_EQ(c.status, r.status) << c.setting << ": " << r.err;
    if (c.word == nullptr) {
      EXPECT_EQ("", r.err) << c.setting;
      continue;
    }
    EXPECT_TRUE(OneErrorLine(r)) << r.err;
    EXPECT_EQ(0u, r.err.find("qelvcheck: QELV_OS_VERSION: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.word)) << r.err;
    EXPECT_EQ("", r.out) << "no report";
  }
}

}  // namespace
