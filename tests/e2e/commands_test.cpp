// qelvcheck os and expand as a user runs them: the emulated Windows of
// QELV_OS_VERSION, registry files, drive C in a folder, and bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_qelvcheck.h"

using namespace qelv_e2e;
using nlohmann::json;

namespace {

// A word for the shell, as it is.
std::string Sh(const std::string& s) {
  // Nothing is special to the shell inside single quotes except the quote itself, which is closed,
  // escaped and reopened: it's becomes 'it'\''s'. An empty string becomes '', which still counts
  // as an argument; EachTemplateOnItsLine needs that for its empty template.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The result goes in front of the command as an assignment. Quoting through Sh lets a setting hold
// spaces and quotes of its own, as nt4ws csd='Service Pack 5' does.
std::string Identity(const std::string& setting) { return "QELV_OS_VERSION=" + Sh(setting); }

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives a, an empty string and b.
// A last line without a newline is kept as well. Tests that match lines by position depend on
// this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// The folder of qelvcheck as a Z: path, where the built-in registry says
// the product is installed.
std::string ZPath(const std::string& posix) {
  // For example, /opt/q becomes Z:\opt\q.
  std::string out = "Z:";
  for (char c : posix) out += c == '/' ? '\\' : c;
  return out;
}

// These are the exact keys of the report's predicates object. DefaultIsWindows10Workstation
// compares both the number and the names, so a predicate added to or removed from the program must
// change here too. Order matters at the ends, where the text report is checked for the first and
// the last one. An entry has room for 23 characters and its terminator.
const char kPredicates[][24] = {
    "IsWin9x",
    "IsWin95",
    "IsWin95OSR2",
    "IsWin95OSR25",
    "IsWin98",
    "IsWin98SE",
    "IsWinMe",
    "IsWin32s",
    "IsWinNT",
    "IsWinNTMajor(5)",
    "IsWinNTMajor(6)",
    "IsWinNTAtLeast(5,0)",
    "IsWinNTAtLeast(5,1)",
    "IsWinNTAtLeast(6,0)",
    "IsWinNT4",
    "IsWin2000",
    "IsWin2000OrLater",
    "IsWinXPOrLater",
    "IsWinXPWorkstation",
    "IsWinXPHome",
    "IsWinXPProfessional",
    "IsWinServer2003",
    "IsNTWorkstation",
    "IsNTServer",
    "IsTerminalServerNT4",
};

TEST(OsCommand, DefaultIsWindows10Workstation) {
  // env -u removes any QELV_OS_VERSION the caller has exported; without it the test would check
  // that setting and not the built-in default.
  Result r = QelvcheckInBash("env -u QELV_OS_VERSION", "os --format json");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  // Being const, o is only looked up and never grows a missing key, so each key read below has to
  // exist in the report.
  const json o = json::parse(r.out);
  EXPECT_EQ(2, o["platform"]);
  EXPECT_EQ(10, o["major"]);
  EXPECT_EQ(0, o["minor"]);
  EXPECT_EQ(19045, o["build"]);
  EXPECT_EQ("", o["service_pack"]);
  EXPECT_EQ(1, o["product_type"]);
  EXPECT_EQ(0x0100, o["suite_mask"]);
  EXPECT_EQ(1, o["os_version_result"]);
  EXPECT_TRUE(o["is_administrator"].is_boolean());
  // The size check works together with the loop after it: 25 entries, and each of the 25 distinct
  // names present, leave no room for an extra predicate.
  ASSERT_EQ(sizeof(kPredicates) / sizeof(kPredicates[0]), o["predicates"].size());
  for (const char* name : kPredicates) EXPECT_TRUE(o["predicates"][name].is_boolean()) << name;
  EXPECT_EQ(true, o["predicates"]["IsWinNT"]);
  EXPECT_EQ(true, o["predicates"]["IsNTWorkstation"]);
  // Version 10.0 counts as at least 5.1 because the major number decides first. The next check
  // shows that IsWinXPOrLater does not follow the same rule, so the two are not interchangeable.
  EXPECT_EQ(true, o["predicates"]["IsWinNTAtLeast(5,1)"]);
  EXPECT_EQ(false, o["predicates"]["IsWinXPOrLater"]);  // 10.0: minor 0

  // The text form: the same, one "name: value" a line.
  Result t = QelvcheckInBash("env -u QELV_OS_VERSION", "os");
  ASSERT_EQ(0, t.status) << t.err;
  const std::vector<std::string> lines = Lines(t.out);
  // Nine field lines come before the predicates, so with 25 of them the text has 34 lines and the
  // first predicate sits at index 9. This must be an ASSERT, because the checks below index into
  // the vector.
  ASSERT_EQ(9 + o["predicates"].size(), lines.size());
  EXPECT_EQ("platform: 2", lines[0]);
  EXPECT_EQ("build: 19045", lines[3]);
  // The text form writes the mask as four hex digits, while the JSON form holds the plain number,
  // 256.
  EXPECT_EQ("suite_mask: 0x0100", lines[6]);
  EXPECT_EQ("IsWin9x: false", lines[9]);
  EXPECT_EQ("IsTerminalServerNT4: false", lines.back());
}

TEST(OsCommand, PresetsAndOverrides) {
  // product_type is a json value so that one field can hold a number or null and be compared
  // directly with the report. The two lists name only telling predicates; the others go unchecked
  // for that preset.
  struct Case {
    const char* setting;
    int platform, build;
    json product_type;  // null: no extended record
    int os_version_result;
    std::vector<std::string> true_ones;  // a few that must hold
    std::vector<std::string> false_ones;
  };
  // Predicates overlap on purpose: win95 with build 1212 must satisfy IsWin95, IsWin95OSR2 and
  // IsWin95OSR25 together, and win98se is also IsWin98. The build override alone moves the win95
  // preset there. The Service Pack 5 row still expects IsNTWorkstation although product_type is
  // null, so the edition cannot rest on that record alone.
  const Case cases[] = {
      {"win98se", 1, 2222, nullptr, 0, {"IsWin9x", "IsWin98", "IsWin98SE"}, {"IsWinNT", "IsWinMe", "IsNTServer"}},
      {"win95 build=1212", 1, 1212, nullptr, 0, {"IsWin95", "IsWin95OSR2", "IsWin95OSR25"}, {"IsWin98"}},
      {"nt4tse", 2, 1381, 3, 1, {"IsWinNT4", "IsNTServer", "IsTerminalServerNT4"}, {"IsNTWorkstation"}},
      // NT 4.0 before Service Pack 6 knew no extended record.
      {"nt4ws csd='Service Pack 5'", 2, 1381, nullptr, 1, {"IsWinNT4", "IsNTWorkstation"}, {"IsNTServer"}},
      {"xphome", 2, 2600, 1, 1, {"IsWinXPHome", "IsWinXPWorkstation", "IsWinNTMajor(5)"}, {"IsWinXPProfessional"}},
      {"srv2022", 2, 20348, 3, 1, {"IsNTServer", "IsWinNTAtLeast(6,0)"}, {"IsWinServer2003", "IsNTWorkstation"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Result r = QelvcheckInBash(Identity(c.setting), "os --format json");
    ASSERT_EQ(0, r.status) << r.err;
    const json o = json::parse(r.out);
    EXPECT_EQ(c.platform, o["platform"]);
    EXPECT_EQ(c.build, o["build"]);
    EXPECT_EQ(c.product_type, o["product_type"]);
    // The suite mask and the product type are either both present or both null.
    EXPECT_EQ(c.product_type.is_null(), o["suite_mask"].is_null());
    EXPECT_EQ(c.os_version_result, o["os_version_result"]);
    // Off platform 2 the answer is fixed at false. On platform 2 this test leaves it open, and the
    // default test asks only for a boolean.
    if (c.platform != 2) {
      EXPECT_EQ(false, o["is_administrator"]);
    }
    for (const std::string& p : c.true_ones) EXPECT_EQ(true, o["predicates"][p]) << p;
    for (const std::string& p : c.false_ones) EXPECT_EQ(false, o["predicates"][p]) << p;
  }
}

TEST(OsCommand, RegistryFileDecidesTheEditionOfNT4) {
  TempDir tmp;
  const std::string reg =
      tmp.File("lanman.reg",
               "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions]\n"
               "\"ProductType\"=\"LanmanNT\"\n");
  // The same file is given in two ways: first as the --registry option, then, when how is empty,
  // through the QELV_REGISTRY variable. Both must lead to the same result.
  for (const std::string& how : {std::string("--registry ") + reg, std::string()}) {
    SCOPED_TRACE(how.empty() ? "QELV_REGISTRY" : "--registry");
    const std::string prefix = Identity("nt4ws") + (how.empty() ? " QELV_REGISTRY=" + reg : "");
    Result r = QelvcheckInBash(prefix, "os --format json " + how);
    ASSERT_EQ(0, r.status) << r.err;
    const json o = json::parse(r.out);
    // The preset is the workstation, yet LanmanNT in the file makes it a server: the registry
    // value outranks the preset's name.
    EXPECT_EQ(true, o["predicates"]["IsNTServer"]);
    EXPECT_EQ(false, o["predicates"]["IsNTWorkstation"]);
  }
}

TEST(Commands, BadSettingsAndUsage) {
  TempDir tmp;
  // The broken value stands on the fourth line, after the header, a blank line and the key. That
  // is why the cases expect "bad.reg:4".
  const std::string bad_reg = tmp.File("bad.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=nonsense\n");
  struct Case {
    std::string prefix, args;
    int status;
    std::string says;  // the error line holds this
  };
  // Status 1 stands for bad settings, files or text, and status 2 for a wrong command line, whose
  // hint names the subcommand's own help. The last two rows keep two failures apart: a valid UTF-8
  // character that CP932 lacks, and bytes that can never occur in UTF-8.
  const Case cases[] = {
      {Identity("win98 bogus=1"), "os", 1, "bogus=1"},
      {Identity("winxp"), "expand x", 1, "'winxp'"},
      {Identity("xppro build=70000"), "os", 1, "build=70000"},
      {"", "os --format xml", 2, "see qelvcheck os --help"},
      {"", "os --width 3", 2, "see qelvcheck os --help"},
      {"", "os --registry ''", 2, "--registry"},
      {"", "os --registry " + bad_reg, 1, "bad.reg:4"},
      {"QELV_REGISTRY=" + bad_reg, "expand x", 1, "bad.reg:4"},
      {"", "expand --registry /nonexistent-qelv.reg x", 1, "/nonexistent-qelv.reg"},
      {"", "expand", 2, "see qelvcheck expand --help"},
      {"", "expand " + Sh("\xF0\x9F\x98\x80"), 1, "CP932"},
      {"", "expand " + Sh("\xFF\xFE"), 1, "not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix + " " + c.args);
    Result r = QelvcheckInBash(c.prefix, c.args);
    EXPECT_EQ(c.status, r.status);
    // Bad input must leave standard output empty, so a script never picks up half a result.
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(OneErrorLine(r)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
  }
}

// Sets up a folder that plays drive C, with an ini file, a registry file and deliberately awkward
// entries. GoogleTest builds a new fixture for each test, so no test sees another's files.
class ExpandCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(tmp_.File("WINDOWS").c_str(), 0755);
    // The Tools value itself contains a token, so reading it tests that text coming from a file is
    // expanded again: the result is C:\WINDOWS\Tools.
    tmp_.File("tools.ini", "[Paths]\nRun=C:\\Tools\\run.exe\nTools=$(WINDIR)\\Tools\n");
    // A directory with the name of an ini file, for the BadInput case where the path exists but
    // cannot be read as a file.
    mkdir(tmp_.File("folder.ini").c_str(), 0755);
    // My_Tools contains an underscore, which is also the separator of the REG_ form, so its test
    // uses REG2_ with semicolons. The Self value under Loop names itself and would expand forever
    // without a stop. Backslashes are doubled once for C++ and once for the registry format, so
    // Dir reads as C:\MyTools.
    reg_ = tmp_.File("tools.reg",
                     "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\My_Tools]\n\"Dir\"=\"C:\\\\MyTools\"\n"
                     "\"Self\"=\"$(REG_HKCU_Software\\\\Loop_Self)\"\n"
                     "[HKEY_CURRENT_USER\\Software\\Loop]\n\"Self\"=\"$(REG_HKCU_Software\\\\Loop_Self)\"\n");
  }
  // qelvcheck expand with drive C in the folder.
  Result Expand(const std::vector<std::string>& templates, const std::string& more = "") {
    std::string args = "expand";
    // Each template is quoted on its own, so dollar signs, parentheses and backslashes reach the
    // program untouched and an empty template remains an argument.
    for (const std::string& t : templates) args += " " + Sh(t);
    return QelvcheckInBash("QELV_DRIVE_C=" + tmp_.path() + " " + more, args);
  }
  TempDir tmp_;
  // Path of the registry file on the host, not a C: path; set in SetUp and handed to --registry.
  std::string reg_;
};

TEST_F(ExpandCommand, EachTemplateOnItsLine) {
  Result r = Expand({"$(WINDIR)\\win.ini", "$(QELVDIR)", "$(INIEX_|_C:\\tools.ini|Paths|Run)",
                     "$(INIEX_|_C:\\tools.ini|Paths|Tools)", "", "$(ENV_QELV_JP)", "日本$(UNKNOWN)語", "plain"},
                    "QELV_JP=日本語 " + Identity("win10"));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  // Results stand in the order of the templates. The empty template has to yield an empty line, or
  // the later ones would shift. The unknown token vanishes without a warning, which joins the
  // Japanese text around it.
  const std::vector<std::string> want = {"C:\\WINDOWS\\win.ini",
                                         ZPath(kBuild),
                                         "C:\\Tools\\run.exe",
                                         "C:\\WINDOWS\\Tools",
                                         "",
                                         "日本語",
                                         "日本語",
                                         "plain"};
  EXPECT_EQ(want, Lines(r.out));
}

TEST_F(ExpandCommand, RegistryFileAndTerminalServer) {
  // Under nt4tse the windir variable of the environment decides $(WINDIR), so the answer is the
  // user's own folder and not C:\WINDOWS.
  Result r = QelvcheckInBash(
      "QELV_DRIVE_C=" + tmp_.path() + " " + Identity("nt4tse") + " windir=" + Sh("C:\\Users\\ts1\\WINDOWS"),
      "expand --registry " + reg_ + " " + Sh("$(REG2_HKCU;Software\\My_Tools;Dir)") + " " + Sh("$(WINDIR)"));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("C:\\MyTools\nC:\\Users\\ts1\\WINDOWS\n", r.out);
}

// Bad input has a clear answer and the run goes on.
TEST_F(ExpandCommand, BadInput) {
  Result r = QelvcheckInBash("QELV_DRIVE_C=" + tmp_.path(),
                             "expand --registry " + reg_ + " " + Sh("$(INIEX_|_C:\\folder.ini|Paths|Run)") + " " +
                                 Sh("$(REG_HKCU_Software\\Loop_Self)") + " " + Sh("$(REG_HKCU_x") + " " +
                                 Sh("$(ENV_QELV_UNSET_VARIABLE)"));
  ASSERT_EQ(0, r.status) << r.err;
  // In order: an ini path that is a directory gives a marker, a value that refers to itself stays
  // as its token, a token without its closing parenthesis is kept as typed, and an unset variable
  // comes back between percent signs. None of them changes the status or stops the templates after
  // it.
  const std::vector<std::string> want = {"%NOTFOUND%", "$(REG_HKCU_Software\\Loop_Self)", "$(REG_HKCU_x",
                                         "%QELV_UNSET_VARIABLE%"};
  EXPECT_EQ(want, Lines(r.out));
}

// Past 64 KiB a text does not grow: its tokens stay; below, they expand.
// (A shell word holds at most 128 KiB.)
TEST_F(ExpandCommand, LongTemplates) {
  // The sizes lie on either side of the limit: 60 KiB plus the nine characters of the token is
  // 61449 bytes, under 65536, while 120 KiB is well over it and still fits in one shell word.
  for (size_t kib : {60, 120}) {
    const std::string text(kib * 1024, 'x');
    Result r = QelvcheckInBash("QELV_DRIVE_C=" + tmp_.path(), "expand " + Sh(text + "$(WINDIR)"));
    ASSERT_EQ(0, r.status) << r.err;
    const std::string want = text + (kib < 64 ? "C:\\WINDOWS" : "$(WINDIR)") + "\n";
    // The expected output is 61451 bytes for the first size and 122890 for the second, newline
    // included. A failure prints sizes, not the text itself.
    EXPECT_TRUE(r.out == want) << kib << " KiB: " << r.out.size() << " bytes";
  }
}

}  // namespace
