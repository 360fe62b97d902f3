// Templates expanded against a small registry, environment and INI file,
// with drive C in a temporary folder.
#include "sysutil/macro_expand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_fixture.h"
#include "platform/registry.h"
#include "support/scoped_env.h"

namespace {

using qelv_test::ScopedEnv;

// Backslashes in values are escaped twice, for C++ and for the .reg format: four here are one in
// the value, while a key path in brackets needs only two. Typed is a number whose little-endian
// bytes are 41 42 43 00, which read as text give "ABC"; Nul holds "AB", a NUL and more, to show
// where reading stops. Same and Grows expand to text that holds their own token again, for the
// limit on passes.
const char kRegistry[] =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\n"
    "\"InstallPath\"=\"D:\\\\Qelvane\\\\Bin\"\n"
    "[HKEY_CURRENT_USER\\Software\\Tools]\n"
    "\"Install_Dir\"=\"C:\\\\Tools\"\n"
    "[HKEY_CURRENT_USER\\Software\\My_Tools]\n"
    "\"Dir\"=\"C:\\\\MyTools\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tools]\n"
    "\"Path\"=\"C:\\\\Tools\\\\run.exe\"\n"
    "\"Twice\"=\"aXbXc\"\n"
    "\"Ends\"=\"C:\\\\Tools\\\\run.exe.bak\"\n"
    "\"Typed\"=dword:00434241\n"
    "\"Nul\"=hex:41,42,00,43,00\n"
    "\"Same\"=\"$(REG_HKLM_Software\\\\Tools_Same)\"\n"
    "\"Grows\"=\"a$(REG_HKLM_Software\\\\Tools_Grows)\"\n"
    "\"WinDir\"=\"$(WINDIR)\\\\Fonts\"\n"
    "[HKEY_CURRENT_USER\\Software\\Tools_Path]\n"
    "\"Dir\"=\"under a key with _\"\n";

// Run stands in two sections, so a lookup that ignored the section would be noticed. Empty has a
// key but no value, which expands to nothing, while a missing key gives %NOTFOUND%.
const char kIni[] =
    "; tools of the product\n"
    "[Paths]\n"
    "Tools = $(WINDIR)\\Tools\n"
    "Run=C:\\Tools\\run.exe\n"
    "Empty=\n"
    "[Other]\n"
    "Run=elsewhere\n";

class MacroExpandTest : public ::testing::Test {
 protected:
  // The members are constructed before SetUp runs, so the registry is reset with the environment
  // variables already in place. The reset has to come before ApplyRegText, as it would drop the
  // fixture's keys.
  void SetUp() override {
    drive_.Write("qelv/tools.ini", kIni);
    drive_.Write("WINDOWS/product.ini", "[Main]\nName=in the Windows folder\n");
    mkdir((drive_.path() + "/qelv/folder.ini").c_str(), 0755);  // a folder: no file to read
    qelv::registry::ResetForTest();
    std::string error;
    ASSERT_TRUE(qelv::registry::ApplyRegText(kRegistry, "fixture.reg", &error)) << error;
  }
  // Runs before the members are destroyed; it keeps the fixture's keys from reaching later tests.
  void TearDown() override { qelv::registry::ResetForTest(); }

  // Adds to the registry as it stands and puts the header line in front, so a case holds just its
  // keys. A failed ASSERT leaves this helper only; the calling test goes on, already marked as
  // failed.
  static void ApplyReg(const std::string& body) {
    std::string error;
    ASSERT_TRUE(qelv::registry::ApplyRegText("Windows Registry Editor Version 5.00\n" + body, "case.reg", &error))
        << error;
  }

  qelv_test::TempFolder drive_;
  qelv_test::ScopedDriveC drive_c_{drive_.path()};
  ScopedEnv registry_{"QELV_REGISTRY", nullptr};
  ScopedEnv save_{"QELV_REGISTRY_SAVE", nullptr};
  ScopedEnv version_{"QELV_OS_VERSION", nullptr};
  // Fixed so that $(WINTMP) gives Z:\tmp whatever TMPDIR the tests were started with.
  ScopedEnv tmp_{"TMPDIR", "/tmp"};
  ScopedEnv home_{"QELV_TEST_HOME", "C:\\Users\\qelv"};
  ScopedEnv unset_{"QELV_TEST_UNSET", nullptr};
};

// Expands until nothing more changes or a limit is reached, where OnePass below expands a single
// token. Both take the result by its length, so an embedded NUL would show.
std::string Expand(const std::string& text) {
  CString out = ExpandMacros(CString(text.c_str()));
  return std::string(out.c_str(), static_cast<size_t>(out.GetLength()));
}

std::string OnePass(const std::string& text) {
  CString out = ExpandFirstMacro(CString(text.c_str()));
  return std::string(out.c_str(), static_cast<size_t>(out.GetLength()));
}

struct Case {
  const char* what;
  std::string text, want;
};

void ExpectAll(const Case* begin, const Case* end, std::string (*expand)(const std::string&)) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(c->want, expand(c->text)) << c->what << ": " << c->text;
  }
}

TEST_F(MacroExpandTest, FoldersAndTheProductsOwn) {
  // An unknown token expands to nothing. At the very start of the text it takes the following
  // backslash along, so that no path begins with a lone one; after other text the backslash stays.
  // The last case needs two passes: the registry value gives $(WINDIR)\Fonts, and the next pass
  // expands the token in it.
  const Case cases[] = {
      {"no token", "plain $ ( text", "plain $ ( text"},
      {"Windows folder", "$(WINDIR)\\win.ini", "C:\\WINDOWS\\win.ini"},
      {"system folder", "$(WINSYS)", "C:\\WINDOWS\\system32"},
      {"temporary folder without its backslash", "$(WINTMP)\\x", "Z:\\tmp\\x"},
      {"unknown at the start drops the backslash", "$(UNKNOWN)\\file.txt", "file.txt"},
      {"unknown after text keeps it", "x$(UNKNOWN)\\file.txt", "x\\file.txt"},
      {"install folder", "$(QELVDIR)\\Data", "D:\\Qelvane\\Bin\\Data"},
      {"install path whole for the drive", "$(QELVEXECDRV)", "D:\\Qelvane\\Bin"},
      {"program files", "$(PROGRAMFILES)\\App", "C:\\Program Files\\App"},
      {"common documents", "$(COMMONDOCS)", "C:\\Users\\Public\\Documents"},
      {"two of one kind", "$(WINDIR);$(WINDIR)", "C:\\WINDOWS;C:\\WINDOWS"},
      {"an expansion with a token in it", "$(REG_HKLM_Software\\Tools_WinDir)", "C:\\WINDOWS\\Fonts"},
  };
  ExpectAll(std::begin(cases), std::end(cases), Expand);
}

TEST_F(MacroExpandTest, MissingProductAndShellValues) {
  struct Missing {
    const char* what;
    std::string reg, text, want;
  };
  // In .reg text "name"=- deletes a value and [-key] a whole key. For the two shell folders a
  // missing value expands to nothing and a missing key to %NOTFOUND%, and both take the following
  // backslash, even after other text: x$(COMMONDOCS)\y becomes xy. A missing or unusable install
  // path gives C: for the drive token.
  const Missing cases[] = {
      {"program files value missing",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
       "\"ProgramFilesDir\"=-\n",
       "$(PROGRAMFILES)\\App", "App"},
      {"program files key missing", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n",
       "$(PROGRAMFILES)\\App", "%NOTFOUND%App"},
      {"documents value missing",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
       "Folders]\n\"Common Documents\"=-\n",
       "x$(COMMONDOCS)\\y", "xy"},
      {"documents key missing",
       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n",
       "x$(COMMONDOCS)\\y", "x%NOTFOUND%y"},
      {"no install path", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\n", "$(QELVDIR)\\Data|$(QELVEXECDRV)",
       "Data|C:"},
      {"install path without a drive",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\n\"InstallPath\"=\"\\\\\\\\srv\"\n", "$(QELVEXECDRV)", "C:"},
      {"install path of one character", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\n\"InstallPath\"=\"D\"\n",
       "$(QELVEXECDRV)", "C:"},
  };
  for (const Missing& c : cases) {
    // Reset for each case, or the deletions of one would still hold in the next. The fixture's own
    // keys go too, so a case sees the default registry with its text applied.
    qelv::registry::ResetForTest();
    ApplyReg(c.reg);
    EXPECT_EQ(c.want, Expand(c.text)) << c.what;
  }
}

// A registry token is cut into root, subkey and value name. REG splits at the first two
// underscores, so the value name may hold one (Install_Dir) but the subkey may not; REG2 splits at
// semicolons, which allows My_Tools. REGEX names its own separator between its first two
// underscores, with <US> standing for an underscore, and may have a fourth field, a text to cut
// out of the value.
TEST_F(MacroExpandTest, RegistryTokens) {
  // 1023 characters and the NUL fill the 1024-byte buffer; one more does not fit.
  const std::string v261(261, 'v'), v260(260, 'v'), fits(1023, 'w'), over(1024, 'w');
  ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\Long]\n\"v261\"=\"" + v261 + "\"\n\"fits\"=\"" + fits + "\"\n\"over\"=\"" +
           over + "\"\n");
  // Read by the clamped cutting rule below: a value on the root key itself.
  ApplyReg("[HKEY_CURRENT_USER]\n\"oftware\\\\Tools\"=\"clamped\"\n");
  // With a cut, the result is the text between the last two occurrences and the text after the
  // last: "aXbXc" cut at X gives "b" and "c", and the leading "a" is lost. A cut that doesn't
  // occur empties the value. For the clamped rule, a missing "_" goes on at -1 + 1 = 0, so the
  // whole rest, oftware\Tools, is the value name, while a missing "::" goes on at -1 + 2 = 1 and
  // turns Software\Tools into that same name.
  const Case cases[] = {
      {"value name with _", "$(REG_HKCU_Software\\Tools_Install_Dir)", "C:\\Tools"},
      {"subkey with _", "$(REG2_HKCU;Software\\My_Tools;Dir)", "C:\\MyTools"},
      {"declared underscore", "$(REGEX_<US>_HKLM_Software\\Tools_Path)", "C:\\Tools\\run.exe"},
      {"declared bar with a cut", "$(REGEX_|_HKLM|Software\\Tools|Path|run.exe)", "C:\\Tools\\"},
      {"no cut", "$(REGEX_|_HKLM|Software\\Tools|Path|<EMPTY>)", "C:\\Tools\\run.exe"},
      {"cut taken out where it stands", "$(REGEX_|_HKLM|Software\\Tools|Ends|run.exe)", "C:\\Tools\\.bak"},
      {"cut twice: between the last two, and after", "$(REGEX_|_HKLM|Software\\Tools|Twice|X)", "bc"},
      {"cut that is not there", "$(REGEX_|_HKLM|Software\\Tools|Path|zzz)", ""},
      {"several characters as separator", "$(REGEX_::_HKCU::Software\\Tools_Path::Dir)", "under a key with _"},
      {"any type, up to its first NUL", "$(REG_HKLM_Software\\Tools_Typed)|$(REG_HKLM_Software\\Tools_Nul)", "ABC|AB"},
      {"lower-case root reads under HKLM", "$(REG_hkcu_Software\\Tools_Path)", "C:\\Tools\\run.exe"},
      {"other root reads under HKLM", "$(REG_XYZ_Software\\Tools_Path)", "C:\\Tools\\run.exe"},
      {"text around", "[$(REG2_HKCU;Software\\My_Tools;Dir)]", "[C:\\MyTools]"},
      {"missing value", "$(REG_HKCU_Software\\Tools_None)", "%NOTFOUND%"},
      {"missing key takes the backslash", "$(REG_HKLM_Software\\None_V)\\Sub", "%NOTFOUND%Sub"},
      {"missing REG2 takes the backslash", "x$(REG2_HKLM;None;V)\\Sub", "x%NOTFOUND%Sub"},
      {"missing REGEX takes the backslash", "$(REGEX_|_HKLM|None|V)\\Sub", "%NOTFOUND%Sub"},
      {"cut to 260", "$(REG_HKLM_Software\\Long_v261)", v260},
      {"1024 bytes fit, cut to 260", "$(REG_HKLM_Software\\Long_fits)", fits.substr(0, 260)},
      {"more than 1024 bytes is missing", "$(REG_HKLM_Software\\Long_over)", "%NOTFOUND%"},
      // A separator that is not there: the text before it is empty, and the
      // rest goes on at -1 plus its length, so "::" that is missing eats "S".
      {"clamped cut of a missing separator", "$(REGEX_::_HKCU::Software\\Tools)", "clamped"},
      {"no second field: an empty subkey", "$(REG_HKCU_oftware\\Tools)", "clamped"},
  };
  ExpectAll(std::begin(cases), std::end(cases), Expand);
}

TEST_F(MacroExpandTest, EnvironmentTokens) {
  const std::string long_value(300, 'e');
  ScopedEnv temp("TEMP", "C:\\Temp");
  ScopedEnv longer("QELV_TEST_LONG", long_value);
  // The token's inside is put between percent signs and expanded as an environment string. That is
  // why an undefined name stays as %NAME%, and why HOME%;%TEMP inside one token gives two values:
  // it becomes %QELV_TEST_HOME%;%TEMP%. Parentheses are counted, so in A(B)C the first ")" closes
  // the inner "(" and the second ends the token.
  const Case cases[] = {
      {"TEMP", "$(ENV_TEMP)", "C:\\Temp"},
      {"name in other letters", "$(ENV_temp)", "C:\\Temp"},
      {"undefined stays", "$(ENV_QELV_TEST_UNSET)", "%QELV_TEST_UNSET%"},
      {"text around", "<$(ENV_QELV_TEST_HOME)\\x>", "<C:\\Users\\qelv\\x>"},
      {"balanced parentheses inside", "$(ENV_A(B)C)|", "%A(B)C%|"},
      {"no closing parenthesis: to the end", "x$(ENV_QELV_TEST_HOME", "xC:\\Users\\qelv"},
      {"two names", "$(ENV_QELV_TEST_HOME%;%TEMP)", "C:\\Users\\qelv;C:\\Temp"},
      {"longer than 260 is cut", "$(ENV_QELV_TEST_LONG)", long_value.substr(0, 260)},
      // 0x81 opens a double-byte character: the ")" after it is its trail.
      {"trail byte is no parenthesis", "$(ENV_A\x81)B)", "%A\x81)B%"},
  };
  ExpectAll(std::begin(cases), std::end(cases), Expand);
}

TEST_F(MacroExpandTest, IniTokens) {
  // The entry is read into 2048 bytes: 2047 characters; the cut looks only there.
  drive_.Write("qelv/long.ini", "[L]\nin=" + std::string(2046, 'a') + "X\nout=" + std::string(2047, 'a') + "X\n");
  // In the entry "in", 2046 letters and the X make 2047 characters, so the X is read and found,
  // and the letters before it are cut to 260. In "out" the X is character 2048 and is never seen,
  // so the cut empties the result. A missing file leaves the backslash after %NOTFOUND%, unlike a
  // missing registry key.
  const Case cases[] = {
      {"cut inside what is read", "$(INIEX_|_C:\\qelv\\long.ini|L|in|X)", std::string(260, 'a')},
      {"cut past what is read", "$(INIEX_|_C:\\qelv\\long.ini|L|out|X)", ""},
      {"entry", "$(INIEX_|_C:\\qelv\\tools.ini|Paths|Run)", "C:\\Tools\\run.exe"},
      {"names in other letters, and a cut", "$(INIEX_|_c:\\QELV\\TOOLS.INI|paths|RUN|run.exe)", "C:\\Tools\\"},
      {"declared underscore", "$(INIEX_<US>_C:\\qelv\\tools.ini_Other_Run)", "elsewhere"},
      {"entry holding a token", "$(INIEX_|_C:\\qelv\\tools.ini|Paths|Tools)", "C:\\WINDOWS\\Tools"},
      {"empty entry at the start drops the backslash", "$(INIEX_|_C:\\qelv\\tools.ini|Paths|Empty)\\x", "x"},
      {"missing key", "$(INIEX_|_C:\\qelv\\tools.ini|Paths|None)", "%NOTFOUND%"},
      {"missing section", "$(INIEX_|_C:\\qelv\\tools.ini|None|Run)", "%NOTFOUND%"},
      {"missing file keeps the backslash", "$(INIEX_|_C:\\qelv\\none.ini|Paths|Run)\\x", "%NOTFOUND%\\x"},
      {"a folder is no file", "$(INIEX_|_C:\\qelv\\folder.ini|Paths|Run)", "%NOTFOUND%"},
      {"file in the Windows folder", "$(INIEX_|_product.ini|Main|Name)", "in the Windows folder"},
  };
  ExpectAll(std::begin(cases), std::end(cases), Expand);
}

TEST_F(MacroExpandTest, UnreadableIniFileIsNotFound) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  const std::string file = drive_.Write("qelv/locked.ini", kIni);
  // The same section and key are read without trouble from tools.ini, so the mode of the file is
  // the one thing that can make this lookup fail.
  ASSERT_EQ(0, chmod(file.c_str(), 0));
  EXPECT_EQ("%NOTFOUND%", Expand("$(INIEX_|_C:\\qelv\\locked.ini|Paths|Run)"));
}

// The kinds are tried in order; the first that occurs is expanded at its
// first occurrence, whatever stands before it.
TEST_F(MacroExpandTest, OnePassExpandsTheFirstTokenOfTheFirstKind) {
  // The cases show $(WINDIR) tried before ENV, and REG before REG2. An unclosed token ends the
  // pass: in $(ENV_TEMP)$(REG2_HKLM;x the REG2 kind is reached first and has no ")", so the
  // complete ENV token before it is left as well.
  const Case cases[] = {
      {"nothing to do", "text", "text"},
      {"later kind earlier in the text", "$(ENV_QELV_TEST_HOME)$(WINDIR)", "$(ENV_QELV_TEST_HOME)C:\\WINDOWS"},
      {"first of two", "$(WINDIR)|$(WINDIR)", "C:\\WINDOWS|$(WINDIR)"},
      {"REG before REG2", "$(REG2_HKCU;Software\\My_Tools;Dir)$(REG_HKCU_Software\\Tools_Install_Dir)",
       "$(REG2_HKCU;Software\\My_Tools;Dir)C:\\Tools"},
      // Without its ")" a registry or INI token is left, and the text with it.
      {"REG without its parenthesis", "$(REG_HKLM_Software\\Tools_Path", "$(REG_HKLM_Software\\Tools_Path"},
      {"REG2 without its parenthesis", "$(ENV_TEMP)$(REG2_HKLM;x", "$(ENV_TEMP)$(REG2_HKLM;x"},
      {"REGEX without its parenthesis", "$(REGEX_|_HKLM", "$(REGEX_|_HKLM"},
      {"INIEX without its parenthesis", "$(INIEX_|_x.ini|a|b", "$(INIEX_|_x.ini|a|b"},
  };
  ExpectAll(std::begin(cases), std::end(cases), OnePass);
}

TEST_F(MacroExpandTest, AnUnclosedTokenEndsTheExpansion) {
  // The first pass expands $(WINDIR). The second comes to the unclosed REG token before the ENV
  // kind and changes nothing, which ends the expansion with $(ENV_TEMP) still in place.
  EXPECT_EQ("C:\\WINDOWS$(ENV_TEMP)$(REG_HKLM_x", Expand("$(WINDIR)$(ENV_TEMP)$(REG_HKLM_x"));
}

TEST_F(MacroExpandTest, AtMost64Passes) {
  std::string many;
  // One token more than there are passes: each pass empties one and leaves its "-", so the 65th
  // token survives.
  for (int i = 0; i < 65; ++i) many += "$(UNKNOWN)-";
  EXPECT_EQ(std::string(64, '-') + "$(UNKNOWN)-", Expand(many));
  // A value that holds itself again: one pass changes nothing.
  EXPECT_EQ("$(REG_HKLM_Software\\Tools_Same)", Expand("$(REG_HKLM_Software\\Tools_Same)"));
  // A value that holds itself with more around it grows one "a" a pass.
  EXPECT_EQ(std::string(64, 'a') + "$(REG_HKLM_Software\\Tools_Grows)", Expand("$(REG_HKLM_Software\\Tools_Grows)"));
}

TEST_F(MacroExpandTest, NoPassGrowsTheTextPast64KiB) {
  const std::string token = "$(WINDIR)";  // 9 characters for 10
  // With 64 KiB as 65536, this is 65517 letters. Two tokens of 9 make 65535; the first expansion
  // adds one character and reaches 65536, which is allowed, and the second would make 65537, so
  // its token stays.
  const std::string fits(kMaxExpandedText - 10 - token.size(), 'x');
  // The first pass makes it exactly 64 KiB long; the second would pass that.
  EXPECT_EQ(fits + "C:\\WINDOWS" + token, Expand(fits + token + token));
  // Here the text is at the bound from the start, so even the first expansion, one character
  // longer than its token, is refused.
  const std::string full(kMaxExpandedText - token.size(), 'x');
  EXPECT_EQ(full + token, Expand(full + token));
  // A text past the bound may still shrink.
  const std::string large(1 << 20, 'x');
  // The bound stops growth and not length: this text is far past 64 KiB, yet the 10 characters of
  // $(UNKNOWN) are still taken out.
  EXPECT_EQ(large + "|", Expand(large + "$(UNKNOWN)|"));
}

// Templates of 1 MB: each a clear answer, none a hang.
TEST_F(MacroExpandTest, TemplatesOf1MB) {
  // Each round of removable adds 1010 characters, so it ends up with 1039 tokens, far more than
  // the 64 passes can take out. In growing, a refused $(WINDIR) ends the expansion, so its
  // $(UNKNOWN) tokens stay too, although removing them would shorten the text.
  std::string removable, growing;
  while (removable.size() < (1u << 20)) removable += std::string(1000, 'x') + "$(UNKNOWN)";
  while (growing.size() < (1u << 20)) growing += std::string(1000, 'x') + "$(UNKNOWN)$(WINDIR)";
  // 64 passes, each taking a token out.
  const std::string shrunk = Expand(removable);
  // 64 passes take out 10 characters each, 640 in all; the remaining tokens are untouched.
  EXPECT_EQ(removable.size() - 64 * 10, shrunk.size());
  // With the tokens between them gone, the first runs of 1000 letters join up; the one letter past
  // 64000 shows that the 64th token was removed too.
  EXPECT_EQ(std::string(64000, 'x') + "x", shrunk.substr(0, 64001));
  // The first kind found, $(WINDIR), would make it longer still: it stays as it was.
  EXPECT_EQ(growing, Expand(growing));
  // An environment token without its ")" takes the rest of the text, cut to 260.
  EXPECT_EQ("x%" + std::string(259, 'y'), Expand("x$(ENV_" + std::string(1 << 20, 'y')));
}

}  // namespace
