// qelvcheck as a user runs it: options, outputs and bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run_qelvcheck.h"

using namespace qelv_e2e;

namespace {

// Status 2 is for a command line that is wrong in itself, 1 for a file or module that cannot be
// used. In both cases standard error gets one line that names the culprit, and standard output
// stays empty.
TEST(Qelvcheck, BadInvocationsExitWithOneLine) {
  TempDir tmp;
  std::string not_so = tmp.File("fake.so", "this is no ELF file\n");
  // The dump line lacks its fourth register value; the error must give the line number too, hence
  // the ":1:" in the table.
  std::string bad_dump = tmp.File("bad.txt", "CPUID 00000000: 00000001-756E6547-6C65746E\n");
  struct Case {
    std::string args;
    int status;
    std::string mentions;
  } cases[] = {
      {"--bogus", 2, "--bogus"},
      {"--format xml", 2, "format"},
      {"--width 0", 2, "width"},
      {"--feature-flag 0x1G", 2, "--feature-flag"},
      {"--feature-flag 0x100000000", 2, "--feature-flag"},
      {"--feature-flag -1", 2, "--feature-flag"},
      {"--wmi fast", 2, "--wmi"},
      {"--module /nonexistent/libqelvcpu.so", 1, "/nonexistent/libqelvcpu.so"},
      {"--module " + not_so, 1, not_so},
      {"--module relative.so", 1, "absolute"},
      {"--cpuid-dump " + bad_dump, 1, bad_dump + ":1:"},
      {"--cpuid-dump /nonexistent.txt", 1, "/nonexistent.txt"},
      {"--smbios /nonexistent.bin", 1, "/nonexistent.bin"},
      {"--read-archive /nonexistent.arc", 1, "/nonexistent.arc"},
      {"--registry /nonexistent.reg", 1, "/nonexistent.reg"},
  };
  for (const Case& c : cases) {
    Result r = Qelvcheck(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_TRUE(OneErrorLine(r)) << c.args << ": [" << r.err << "]";
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

TEST(Qelvcheck, VersionAndHelp) {
  Result r = Qelvcheck("--version");
  EXPECT_EQ(r.status, 0);
  // Compared whole, so a new version number of the program or the module has to be entered here
  // too.
  EXPECT_EQ(r.out, "qelvcheck 3.0.0.53\nmodule 3.0.0.53\n");
  r = Qelvcheck("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--format", "--cpuid-dump", "--smbios", "--wmi", "--read-archive", "--feature-flag"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

TEST(Qelvcheck, JsonOfASimulatedProcessor) {
  Result r = Qelvcheck("--format json" + kSimulated);
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["name"], "CPU情報");
  // One child only, the processor report; with an SMBIOS table a socket sub-tree joins it, as a
  // later test shows.
  ASSERT_EQ(j["children"].size(), 1u);
  const nlohmann::json& report = j["children"][0];
  EXPECT_EQ(report["name"], "Intel(R) x86 Based CPU");
  std::vector<std::string> names;
  for (const auto& c : report["children"]) names.push_back(c["name"]);
  // Stops the test before the fixed indexes below could run past the end.
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(names[0], "CPU数");
  EXPECT_EQ(names[1], "CPU名");
  EXPECT_EQ(names[2], "CPUクロック");
  EXPECT_EQ(names[3], "CPUID");
  EXPECT_EQ(names[4], "CPU Feature Flag");
  EXPECT_EQ(names[5], "CPUID Functions");
  EXPECT_EQ(report["children"][2]["value"], "450 MHz");
  // Type, family, model and stepping of the simulated processor, two digits each.
  EXPECT_EQ(report["children"][3]["value"], "00 - 06 - 07 - 03");
}

TEST(Qelvcheck, ArchiveRoundTrip) {
  TempDir tmp;
  std::string archive = tmp.File("report.arc");
  Result r = Qelvcheck("--format archive --output " + archive + kSimulated);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bytes = Slurp(archive);
  ASSERT_GT(bytes.size(), 100u);
  // The root: "CPU情報" is 7 CP932 bytes.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x07"
                                            "CPU\x8F\xEE\x95\xF1",
                                            8));
  Result direct = Qelvcheck("--format json" + kSimulated);
  Result back = Qelvcheck("--read-archive " + archive + " --format json");
  ASSERT_EQ(back.status, 0) << back.err;
  // The same report with and without the detour through an archive, so a value lost in writing or
  // reading shows up here.
  EXPECT_EQ(back.out, direct.out);
}

TEST(Qelvcheck, CorruptArchivesAreRefused) {
  TempDir tmp;
  std::string good = tmp.File("good.arc");
  ASSERT_EQ(Qelvcheck("--format archive --output " + good + kSimulated).status, 0);
  std::string bytes = Slurp(good);
  // Three cases cut or extend a good archive and the others are made by hand. Those hold zero
  // bytes or need an exact size, so their lengths are given. The child count is the last four
  // bytes, lowest first: FF FF FF 7F is 2147483647 and four FF are -1. Neither may be taken as a
  // number of items to read.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"one byte short", bytes.substr(0, bytes.size() - 1)},
      {"trailing byte", bytes + "x"},
      {"name past the end", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7)},
      {"huge child count", std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF\xFF\x7F", 10)},
      {"negative child count", std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 10)},
  };
  for (const Case& c : cases) {
    std::string path = tmp.File("bad.arc");
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before qelvcheck opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    Result r = Qelvcheck("--read-archive " + path + " --format json");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(OneErrorLine(r)) << c.what << ": " << r.err;
    // Nothing may be printed before the whole archive has been found good.
    EXPECT_TRUE(r.out.empty()) << c.what;
  }
  // Nesting deeper than the reader allows.
  std::string deep;
  // Each ten bytes are an item with empty name and value and a child count of 1, so each one holds
  // the next.
  for (int i = 0; i < 100; ++i) deep += std::string("\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00", 10);
  // The innermost item has no children. This completes the archive, so the depth of 101 items is
  // the only thing left to refuse.
  deep += std::string(10, '\0');
  std::string path = tmp.File("deep.arc", deep);
  Result r = Qelvcheck("--read-archive " + path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nested"), std::string::npos) << r.err;
}

TEST(Qelvcheck, OutputFileIsWrittenWholeOrNotAtAll) {
  TempDir tmp;
  std::string target = tmp.File("report.json");
  Result r = Qelvcheck("--format json --output " + target + kSimulated);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_NO_THROW(nlohmann::json::parse(Slurp(target)));
  // The missing folders are not made for the user, as the last check confirms.
  r = Qelvcheck("--format json --output " + tmp.path() + "/missing/dir/report.json" + kSimulated);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(OneErrorLine(r)) << r.err;
  EXPECT_NE(access((tmp.path() + "/missing").c_str(), F_OK), 0);
}

TEST(Qelvcheck, FeatureFlagTree) {
  // 0x00800010 has bits 4 and 23 set. Child 0 shows the word itself, so the low bits sit one place
  // further on: bit 4 is child 5 and reads Yes, bit 0 is child 1 and reads No.
  Result r = Qelvcheck("--feature-flag 0x00800010 --format json --smbios none");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["name"], "CPU Feature Flag");
  ASSERT_EQ(j["children"].size(), 30u);
  EXPECT_EQ(j["children"][0]["name"], "0x00800010");
  EXPECT_EQ(j["children"][5]["name"], "Time Stamp Counter");
  EXPECT_EQ(j["children"][5]["value"], "Yes");
  EXPECT_EQ(j["children"][1]["value"], "No");
}

TEST(Qelvcheck, LogLinesCarryATimeStamp) {
  TempDir tmp;
  std::string log = tmp.File("module.log");
  Result r = Qelvcheck("--format json --log " + log + kSimulated);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = Slurp(log);
  // The line end is part of the text sought, so nothing may follow the message on its line.
  EXPECT_NE(text.find("QELVCPU.DLL Start DLL\n"), std::string::npos);
  EXPECT_NE(text.find("QELVCPU:    CPU Information\n"), std::string::npos);
  EXPECT_NE(text.find("QELVCPU.DLL Stop DLL\n"), std::string::npos);
  // "YYYY-MM-DD HH:MM:SS.mmm " in front of every line.
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // The stamp and its blank take 24 characters, so a longer line has a message too, and the
    // indexes below are within it.
    ASSERT_GT(line.size(), 24u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[19], '.');
    EXPECT_EQ(line[23], ' ');
  }
  // Without this, an empty log would pass the loop.
  EXPECT_GT(count, 20);
}

TEST(Qelvcheck, TextReportInUtf8) {
  Result r = Qelvcheck("--width 80" + kSimulated);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_GT(got.size(), 10u);
  EXPECT_EQ(got[0], "      ■ CPU情報");
  EXPECT_EQ(got[1], "        □ Intel(R) x86 Based CPU");
  EXPECT_EQ(got[2], "            ○ CPU数");
  EXPECT_EQ(got[3], "                : 1");
  auto clock = std::find(got.begin(), got.end(), "            ○ CPUクロック");
  ASSERT_NE(clock, got.end());
  EXPECT_EQ(*(clock + 1), "                : 450 MHz");
  // The width counts columns but size() counts bytes. The Japanese letters and marks here take
  // three bytes each in UTF-8, so 80 columns stay within 240 bytes.
  for (const std::string& line : got) EXPECT_LE(line.size(), 80u * 3) << line;
  // The module's own code page on request.
  Result cp932 = Qelvcheck("--encoding cp932 --width 80" + kSimulated);
  ASSERT_EQ(cp932.status, 0);
  // Seventeen bytes: six blanks, two for the mark, a blank, three for CPU, four for the kanji and
  // the line end.
  EXPECT_EQ(cp932.out.substr(0, 17), std::string("      \x81\xA1 CPU\x8F\xEE\x95\xF1\n", 17));
}

TEST(Qelvcheck, SmbiosFilesGoodAndBroken) {
  TempDir tmp;
  const std::string real = Slurp(kData + "/smbios/kvm-QEMU.0.dmidump");
  // The test changes byte 4 and cuts at 0x30 and 0x21, so the dump has to be longer than that.
  ASSERT_GT(real.size(), 0x40u);
  // A sound table: one socket sub-tree.
  Result r = Qelvcheck("--format json --wmi none --cpuid-dump " + kKatmai + " --smbios " + kData +
                       "/smbios/kvm-QEMU.0.dmidump");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["children"].size(), 2u);
  EXPECT_EQ(j["children"][1]["name"], "CPU1");

  // A broken entry point is refused with one line.
  std::string bad_checksum = real;
  // Byte 4 of the entry point, right after its four-letter anchor, is the checksum. One flipped
  // bit spoils the sum and leaves all else as it was.
  bad_checksum[4] = static_cast<char>(bad_checksum[4] ^ 0x01);
  std::string path = tmp.File("bad.bin", bad_checksum);
  // Takes only the part of kSimulated from --cpuid on, so that the --smbios given here is not
  // joined by options that stand before it.
  r = Qelvcheck("--format json --wmi none --smbios " + path + kSimulated.substr(kSimulated.find(" --cpuid")));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(OneErrorLine(r)) << r.err;
  EXPECT_NE(r.err.find(path), std::string::npos);

  // A table cut short answers what its valid part holds.
  for (size_t keep : {real.size() - 1, size_t{0x30}, size_t{0x21}}) {
    std::string cut = tmp.File("cut.bin", real.substr(0, keep));
    r = Qelvcheck("--format json --wmi none --cpuid-dump " + kKatmai + " --smbios " + cut);
    // Unlike a broken entry point, a short table is no error: the run succeeds and its JSON is
    // complete.
    EXPECT_EQ(r.status, 0) << keep << ": " << r.err;
    EXPECT_NO_THROW(nlohmann::json::parse(r.out)) << keep;
  }
}

}  // namespace

namespace {

// Counts the item and everything below it, so an item with two childless children gives 3. The
// JSON is const here, so each item must have a children key, even if its list is empty.
size_t CountItems(const nlohmann::json& item) {
  size_t n = 1;
  for (const auto& child : item["children"]) n += CountItems(child);
  return n;
}

// Runs qelvcheck with the debugger channel going to a file; the trace.
std::string TraceOf(const std::string& args, Result* r) {
  TempDir tmp;
  std::string trace = tmp.File("trace");
  // qelvcheck inherits the variable from this process. It is removed after the run, or the later
  // runs of other tests would write traces too.
  setenv("QELV_DEBUG_OUTPUT", trace.c_str(), 1);
  *r = Qelvcheck(args);
  unsetenv("QELV_DEBUG_OUTPUT");
  // The trace is read while the temporary folder still exists; it goes away when the function
  // returns.
  return Slurp(trace);
}

}  // namespace

// Freeing a module tree traces each item below its root once; the host's
// own trees (its copies, archives it reads, its WMI answers) trace nothing.
TEST(Qelvcheck, DebuggerTraceHasOneMarkPerModuleItem) {
  const std::string smbios =
      " --wmi auto --cpuid-dump " + kKatmai + " --smbios " + kData + "/smbios/kvm-QEMU.0.dmidump";
  // Three kinds of module tree: a plain report, one with SMBIOS and WMI answers, and a
  // feature-flag tree.
  const std::string reports[] = {kSimulated, smbios, " --feature-flag 0x0383F9FF"};
  for (const std::string& report : reports) {
    Result json = Qelvcheck(report + " --format json");
    ASSERT_EQ(json.status, 0) << report << ": " << json.err;
    // The JSON output serves as the measure of the tree; one is taken off because the root leaves
    // no mark.
    size_t below_root = CountItems(nlohmann::json::parse(json.out)) - 1;
    ASSERT_GT(below_root, 10u) << report;
    // The count must not depend on the format. If the host's copies were traced or a tree were
    // freed twice, there would be too many marks; a tree not freed would give too few.
    for (const char* format : {"text", "json", "archive"}) {
      Result r;
      std::string trace = TraceOf(report + " --format " + format, &r);
      ASSERT_EQ(r.status, 0) << report << " " << format << ": " << r.err;
      EXPECT_EQ(static_cast<size_t>(std::count(trace.begin(), trace.end(), '>')), below_root)
          << report << " --format " << format;
      // Each mark has an opening and a closing sign, so a mark broken off halfway would upset the
      // balance.
      EXPECT_EQ(std::count(trace.begin(), trace.end(), '>'), std::count(trace.begin(), trace.end(), '<'));
    }
  }

  TempDir tmp;
  // The archive is caught from standard output, zero bytes included, and put in a file for reading
  // back.
  std::string archive = tmp.File("report.arc", Qelvcheck(kSimulated + " --format archive").out);
  for (const char* format : {"text", "json"}) {
    Result r;
    std::string trace = TraceOf(std::string("--read-archive ") + archive + " --format " + format, &r);
    ASSERT_EQ(r.status, 0) << r.err;
    // Shows that a tree was read and printed, so that the empty trace means something.
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(trace, "") << "--read-archive --format " << format;
  }
}

// Numbers are decimal or 0x hexadecimal only, whole and unsigned; options
// that name a file refuse an empty value.
TEST(Qelvcheck, NumbersAreDecimalOrHexAndFilesAreNamed) {
  // 010 is ten, not the octal eight; the prefix may be 0X and the digits of either case;
  // 4294967295 is the largest 32-bit value. The first child shows what was understood, as eight
  // hex digits.
  struct Word {
    std::string given, first_child;
  } words[] = {{"010", "0x0000000A"}, {"0x10", "0x00000010"}, {"0XfF", "0x000000FF"}, {"4294967295", "0xFFFFFFFF"}};
  for (const Word& w : words) {
    Result r = Qelvcheck("--feature-flag " + w.given + " --format json --smbios none");
    ASSERT_EQ(r.status, 0) << w.given << ": " << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["children"][0]["name"], w.first_child) << w.given;
  }
  // The leading zero must be accepted by --wmi as well.
  Result wmi = Qelvcheck("--wmi 010 --format json --cpuid-dump " + kKatmai + " --smbios none");
  ASSERT_EQ(wmi.status, 0) << wmi.err;

  // Blanks, a plus sign, a bare 0x and trailing characters are things the C number functions pass
  // over or stop at without complaint, so they need a check of their own. The single quotes are
  // for the shell, which hands on the blank or the empty value.
  struct Refused {
    std::string args, mentions;
  } refused[] = {
      {"--feature-flag ' 16'", "--feature-flag"},
      {"--feature-flag +16", "--feature-flag"},
      {"--feature-flag 0x", "--feature-flag"},
      {"--feature-flag 0x1_0", "--feature-flag"},
      {"--wmi ' 450'", "--wmi"},
      {"--wmi +450", "--wmi"},
      {"--width ' 80'", "--width"},
      {"--width +80", "--width"},
      {"--width 100001", "--width"},
      {"--output ''", "--output"},
      {"--cpuid-dump ''", "--cpuid-dump"},
      {"--registry ''", "--registry"},
      {"--log ''", "--log"},
      {"--module ''", "--module"},
      {"--read-archive ''", "--read-archive"},
      {"--smbios ''", "--smbios"},
  };
  for (const Refused& c : refused) {
    Result r = Qelvcheck(c.args);
    // An empty file name is a mistake in the command line, so it answers 2, not the 1 of a file
    // that cannot be opened.
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
    EXPECT_TRUE(OneErrorLine(r)) << c.args << ": [" << r.err << "]";
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(Qelvcheck, NullTreeFromTheModuleStopsTheRun) {
  // The empty request asks for the CPU report and the other for the flag tree. Both of the
  // module's functions return null, so each path through the host needs its own check.
  for (const std::string& request : {std::string(""), std::string(" --feature-flag 0x10")}) {
    Result r = Qelvcheck(std::string("--module ") + QELV_NULL_MODULE + " --smbios none --wmi none" + request);
    EXPECT_EQ(r.status, 1) << request << ": " << r.err;
    EXPECT_TRUE(OneErrorLine(r)) << r.err;
    EXPECT_NE(r.err.find("returned null"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}
