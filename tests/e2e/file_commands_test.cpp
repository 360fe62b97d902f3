// qelvcheck files, drivers and model as a user runs them: records of made
// and real files, bad input (a directory, a FIFO, a 4 GiB sparse file, a
// resource directory that loops), drive C pointed at a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "../support/exe_fixtures.h"
#include "run_qelvcheck.h"

using namespace qelv_e2e;
using nlohmann::json;

namespace {

// The sound PE driver most tests here read. Its numbers come back in the checks: link time
// 0x3B7D8410, checksum 0x1234, and the version block's texts. The 0x0411 given with the resource
// is 1041, yet the record test expects language 1033, so the reported language does not come from
// that number.
std::string Pe() {
  qelv_test::PeParts p;
  p.link_time = 0x3B7D8410;
  p.checksum = 0x1234;
  p.versions = {{0x0411, qelv_test::VersionResource(qelv_test::VersionParts{}, true)}};
  return qelv_test::PeImage(p);
}

// A shell assignment put in front of the command, so drive C is the folder for that one run only.
// The path is not quoted: a blank in it would split the setting into two words.
std::string DriveC(const TempDir& tmp) { return "QELV_DRIVE_C=" + tmp.path() + " "; }

// One run gets four files, and the list must answer them in the order of the arguments, since the
// checks go by index.
TEST(FilesCommand, RecordOfEachKindOfFile) {
  TempDir tmp;
  const std::string pe = tmp.File("pe.dll", Pe());
  const std::string ne = tmp.File("ne.drv", qelv_test::NeImage(qelv_test::VersionResource({}, false)));
  const std::string dos = tmp.File("dos.com", qelv_test::DosProgram());
  const std::string text = tmp.File("text.txt", "hello\n");
  Result r = Qelvcheck("files --format json " + pe + " " + ne + " " + dos + " " + text);
  ASSERT_EQ(r.status, 0) << r.err;
  json list = json::parse(r.out);
  ASSERT_EQ(list.size(), 4u);
  const json& p = list[0];
  EXPECT_EQ(p["path"], pe);
  EXPECT_EQ(p["kind"], 3);
  EXPECT_EQ(p["flags"], 0x025FF);
  // Pe() builds the image a second time, so this holds only while the same parts give an image of
  // the same size.
  EXPECT_EQ(p["size"], Pe().size());
  EXPECT_EQ(p["checksum"], 0x1234);
  EXPECT_EQ(p["link_time"], 0x3B7D8410);
  EXPECT_EQ(p["file_version"], json({5, 0, 2200, 1}));
  EXPECT_EQ(p["product_version"], json({5, 1, 0, 2}));
  EXPECT_EQ(p["language"], 1033);
  EXPECT_EQ(p["code_page"], 1200);
  // A braced list whose members are all pairs starting with a string becomes a JSON object, not an
  // array. The whole object is compared, so an extra text would fail as well as a lost one.
  EXPECT_EQ(p["texts"], json({{"CompanyName", "Halden Test Works"},
                              {"FileDescription", "fixture driver"},
                              {"FileVersion", "5.00.2200.1"},
                              {"ProductVersion", "5.1"}}));
  // The fixture is written anew in each run, so only the length of the date is fixed, not its
  // value.
  EXPECT_EQ(p["date"].get<std::string>().size(), 19u);
  EXPECT_EQ(list[1]["kind"], 1);
  EXPECT_EQ(list[1]["texts"]["CompanyName"], "Halden Test Works");
  // A value that a kind of file does not have is left out of the record altogether, not given as 0
  // or null.
  EXPECT_FALSE(list[1].contains("checksum"));
  EXPECT_EQ(list[2]["kind"], 0);
  EXPECT_EQ(list[2]["flags"], 0x41);
  EXPECT_EQ(list[3]["kind"], -1);
  // The DOS program and the text file share the flags 0x41; only the kind, 0 against -1, tells
  // them apart.
  EXPECT_EQ(list[3]["flags"], 0x41);
  EXPECT_EQ(list[3]["size"], 6);
  EXPECT_FALSE(list[3].contains("texts"));
}

// Names on drive C match without regard to case: the folder is Tools and the file App.DLL, while
// the request is all in lower case.
TEST(FilesCommand, WindowsPathThroughDriveC) {
  TempDir tmp;
  mkdir((tmp.path() + "/Tools").c_str(), 0755);
  tmp.File("Tools/App.DLL", Pe());
  // The single quotes keep bash from eating the backslashes, which C++ already needs doubled.
  Result r = QelvcheckInBash(DriveC(tmp), "files --format json 'c:\\tools\\app.dll' 'C:\\TOOLS\\none.dll'");
  // One missing file makes the status 1, but the records of all the files are still printed and
  // must parse.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qelvcheck: C:\\TOOLS\\none.dll: not found\n");
  json list = json::parse(r.out);
  // The record carries the path as the user typed it, not the spelling found on disk.
  EXPECT_EQ(list[0]["path"], "c:\\tools\\app.dll");
  EXPECT_EQ(list[0]["texts"]["CompanyName"], "Halden Test Works");
  EXPECT_EQ(list[1], json({{"path", "C:\\TOOLS\\none.dll"}, {"flags", 0}, {"kind", -1}}));
}

TEST(FilesCommand, TextForm) {
  TempDir tmp;
  const std::string pe = tmp.File("pe.dll", Pe());
  Result r = Qelvcheck("files " + pe);
  ASSERT_EQ(r.status, 0);
  // Each text includes its line end, so a value with something after it does not match.
  for (const char* line : {"  kind: 3, Win32 executable (PE)\n", "  file version: 5.0.2200.1\n",
                           "  language: 1033 (0x0409), code page 1200\n", "  CompanyName: Halden Test Works\n",
                           "  link time: 0x3B7D8410\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // A backward search from position 0 can match only there, so this asks whether the output starts
  // with the path.
  EXPECT_EQ(r.out.rfind(pe + "\n", 0), 0u);
}

// Each bad input is a clear answer, at once.
TEST(FilesCommand, BadInput) {
  TempDir tmp;
  const std::string dir = tmp.path() + "/folder";
  mkdir(dir.c_str(), 0755);
  const std::string fifo = tmp.path() + "/fifo";
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait for
  // ever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = tmp.File("sparse.bin", "x");
  // The one-byte file grows to 4294967296 bytes, one more than 32 bits can hold, without filling
  // the disk. Cut to 32 bits, that size would read as 0.
  ASSERT_EQ(truncate(sparse.c_str(), 1LL << 32), 0);
  qelv_test::PeParts loop;
  loop.looping_directory = true;
  const std::string looping = tmp.File("loop.dll", qelv_test::PeImage(loop));

  // The time limit turns a hang into a failure: timeout answers 124 when it has to end the
  // command, and the check below wants 1.
  Result r = QelvcheckInBash("timeout 20", "files --format json " + dir + " " + fifo + " " + sparse + " " + looping);
  EXPECT_EQ(r.status, 1) << r.err;
  // The directory alone accounts for the error line and the status. The FIFO, the sparse file and
  // the looping image get records but no message.
  EXPECT_EQ(r.err, "qelvcheck: " + dir + ": a directory\n");
  json list = json::parse(r.out);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], json({{"path", dir}, {"flags", 0}, {"kind", -1}}));
  EXPECT_EQ(list[1]["kind"], -1);
  // 4 GiB does not fit the record's 32 bits: no size rather than 0.
  EXPECT_EQ(list[2]["kind"], -1);
  EXPECT_FALSE(list[2].contains("size"));
  EXPECT_EQ(list[2]["flags"], 0x01);
  // The loop in the resources costs the file its texts, not its kind: it is still known as a PE
  // image.
  EXPECT_EQ(list[3]["kind"], 3);
  EXPECT_EQ(list[3]["flags"], 0x1C1);
  EXPECT_FALSE(list[3].contains("texts"));

  // The text form must tell the same two facts: the error under the directory's path, and a size
  // line that says why there is no number.
  r = QelvcheckInBash("timeout 20", "files " + dir + " " + sparse);
  EXPECT_NE(r.out.find(dir + "\n  error: a directory\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  size: not held in 32 bits (4 GiB or more)\n"), std::string::npos) << r.out;
}

TEST(FilesCommand, UsageErrors) {
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"files", "qelvcheck: PATH: missing (see qelvcheck files --help)\n"},
      {"files --format xml a",
       "qelvcheck: --format: expected one of text, json, got 'xml' (see qelvcheck files --help)\n"},
      {"drivers", "qelvcheck: NAMES: missing (see qelvcheck drivers --help)\n"},
      {"drivers a --format html",
       "qelvcheck: --format: expected one of text, json, archive, got 'html' (see qelvcheck drivers --help)\n"},
      {"model extra", "qelvcheck: unknown argument extra (see qelvcheck model --help)\n"},
  };
  // Usage errors answer 2, apart from the 1 for a file that fails. The message is compared whole,
  // so a change of wording or of the accepted formats must be made in the table too.
  for (const auto& c : cases) {
    Result r = Qelvcheck(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
  }
  Result help = Qelvcheck("files --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--format"), std::string::npos);
}

// Drive C laid out as Windows lays it out.
class DriversCommand : public testing::Test {
 protected:
  // mkdir makes one level at a time, so the folders go from the outside in, before the files are
  // put into them.
  void SetUp() override {
    mkdir((tmp_.path() + "/windows").c_str(), 0755);
    mkdir((tmp_.path() + "/windows/system32").c_str(), 0755);
    mkdir((tmp_.path() + "/windows/system32/drivers").c_str(), 0755);
    tmp_.File("windows/system32/drivers/atapi.sys", Pe());
    tmp_.File("windows/system32/drivers/cdrom.sys", Pe());
  }
  TempDir tmp_;
};

// The list is split at the commas and the blanks after them are dropped, while the root keeps the
// text as given. A name that is not found still gets a child, so three names give three children.
TEST_F(DriversCommand, ListedPlacesAsJson) {
  Result r = QelvcheckInBash(DriveC(tmp_), "drivers --format json 'atapi.sys, cdrom.sys, nosuch.sys'");
  ASSERT_EQ(r.status, 0) << r.err;
  json root = json::parse(r.out);
  EXPECT_EQ(root["value"], "atapi.sys, cdrom.sys, nosuch.sys");
  const json& children = root["children"];
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0]["name"], "C:\\windows\\system32\\drivers\\atapi.sys");
  // Date, size, link date, both versions, language, company, description.
  EXPECT_EQ(children[0]["children"].size(), 8u);
  EXPECT_EQ(children[0]["children"][2],
            json({{"name", "Link Date"}, {"value", "3B7D8410"}, {"attribute", 0}, {"children", json::array()}}));
  EXPECT_EQ(children[1]["name"], "C:\\windows\\system32\\drivers\\cdrom.sys");
  // The missing file is named under system32, not under drivers where the other two were found;
  // its value is the Japanese for "file not found".
  EXPECT_EQ(children[2]["name"], "C:\\windows\\system32\\nosuch.sys");
  EXPECT_EQ(children[2]["attribute"], 0x20);
  EXPECT_EQ(children[2]["value"], "ファイルが見つかりません");
}

// Three spellings of one file: a path from \SystemRoot, a relative path in other case, and a bare
// name without .sys. They must fold into one child, which keeps the spelling of the first.
TEST_F(DriversCommand, SearchFindsServiceImagePathsOnce) {
  Result r = QelvcheckInBash(DriveC(tmp_),
                             "drivers --search --format json '\\SystemRoot\\System32\\DRIVERS\\atapi.sys, "
                             "System32\\drivers\\ATAPI.SYS, atapi'");
  ASSERT_EQ(r.status, 0) << r.err;
  json root = json::parse(r.out);
  ASSERT_EQ(root["children"].size(), 1u);
  EXPECT_EQ(root["children"][0]["name"], "C:\\windows\\System32\\DRIVERS\\atapi.sys");
}

TEST_F(DriversCommand, TextArchiveAndLog) {
  // With - as its file the log goes to standard error, so it does not mix with the report on
  // standard output.
  Result r = QelvcheckInBash(DriveC(tmp_), "drivers atapi.sys --log -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("C:\\windows\\system32\\drivers\\atapi.sys"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3B7D8410"), std::string::npos);
  EXPECT_NE(r.err.find("GetDriverInfoCore C:\\windows\\system32\\drivers\\atapi.sys"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Found!"), std::string::npos);
  const std::string archive = tmp_.path() + "/drivers.bin";
  r = QelvcheckInBash(DriveC(tmp_), "drivers atapi.sys --format archive --output " + archive);
  ASSERT_EQ(r.status, 0) << r.err;
  // Reading back runs without the drive C setting, so the path in the answer can only come from
  // the archive.
  Result back = Qelvcheck("--read-archive " + archive + " --format json");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(json::parse(back.out)["children"][0]["name"], "C:\\windows\\system32\\drivers\\atapi.sys");
}

// Each step adds one file and repeats the command: no model code, a code without a data file, then
// a code that the data file lists.
TEST(ModelCommand, NotIdentifiedThenIdentified) {
  TempDir tmp;
  Result r = QelvcheckInBash(DriveC(tmp), "model");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "not identified (no model code in c:\\hldut\\model.hmd)\n");
  mkdir((tmp.path() + "/hldut").c_str(), 0755);
  // The line end belongs to the file, not to the code: the next answer shows QX100 alone.
  tmp.File("hldut/model.hmd", "QX100\r\n");
  r = QelvcheckInBash(DriveC(tmp), "model");
  EXPECT_EQ(r.out, "not identified (model code QX100)\n");
  // The data file is in the module's code page: "デスク" in CP932.
  tmp.File("hldut/hdid.dat", "QX100\tQelvane \x83\x66\x83\x58\x83\x4E\tQX-100/QX-101\tfirst run\n");
  r = QelvcheckInBash(DriveC(tmp), "model");
  // The four fields between the tabs come out in their order, turned from CP932 into UTF-8. The
  // first is the code that model.hmd holds.
  EXPECT_EQ(r.out, "code: QX100\nproduct name: Qelvane デスク\nmodel numbers: QX-100/QX-101\nextra text: first run\n");
  r = QelvcheckInBash(DriveC(tmp), "model --format json");
  EXPECT_EQ(json::parse(r.out), json({{"identified", true},
                                      {"code", "QX100"},
                                      {"product_name", "Qelvane デスク"},
                                      {"model_numbers", "QX-100/QX-101"},
                                      {"extra", "first run"}}));
}

}  // namespace
