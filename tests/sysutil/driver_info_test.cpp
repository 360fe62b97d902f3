// Driver information over a drive C laid out as Windows lays it out, made
// here: both modes, the service image path forms, other letter case, a
// missing file, and the children of a file in their order.
#include "sysutil/driver_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <memory>
#include <string>
#include <vector>

#include "base/app.h"
#include "exe_fixtures.h"
#include "file_fixture.h"
#include "infotree/info_item.h"
#include "log_capture.h"
#include "platform/win_locale.h"
#include "res/labels.h"
#include "tree_shape.h"

namespace {

using qelv_test::Children;
using qelv_test::TempFolder;

std::string L(UINT id) { return LoadLabelString(id).c_str(); }

// Drive C with the Windows folder in Wine's spelling and a few drivers.
class DriveC : public testing::Test {
 protected:
  // Only atapi.sys and cdrom.sys get a version resource. kernel32.dll is a PE image with default
  // parts, and vga.drv and tool.sys are plain text, so the tests can tell which children depend on
  // the kind of file.
  void SetUp() override {
    qelv_test::VersionParts v;
    // FileVersion is written as 5.00.2195.1 but expected back as 5.0.2195.1. The fixed version is
    // not set here and is expected as 5.0.2200.1, so the two can't be mistaken for each other.
    v.strings = {{"CompanyName", "Halden Test Works"}, {"LegalCopyright", "(C) Halden"},
                 {"ProductName", "Qelvane"},           {"Comments", "c"},
                 {"FileDescription", "ATAPI driver"},  {"FileVersion", "5.00.2195.1"}};
    qelv_test::PeParts p;
    p.link_time = 0x3B7D8410;
    p.versions = {{0x0409, qelv_test::VersionResource(v, true)}};
    atapi_ = drive_.Write("windows/system32/drivers/atapi.sys", qelv_test::PeImage(p));
    drive_.Write("windows/system32/drivers/cdrom.sys", qelv_test::PeImage(p));
    drive_.Write("windows/system32/kernel32.dll", qelv_test::PeImage(qelv_test::PeParts{}));
    drive_.Write("windows/system/vga.drv", "not an executable");
    drive_.Write("tools/tool.sys", "tool");
  }

  std::unique_ptr<CInfoItem> Run(const char* names, int mode) {
    auto root = std::make_unique<CInfoItem>();
    GetDriverInfo(root.get(), names, mode);
    return root;
  }
  static std::vector<std::string> Names(const CInfoItem* item) {
    std::vector<std::string> names;
    for (CInfoItem* c : Children(item)) names.push_back(c->m_strName.c_str());
    return names;
  }

  TempFolder drive_;
  // Declared after drive_ because it takes the path from it; being destroyed first, it restores
  // the variable before the folder is removed.
  qelv_test::ScopedDriveC mapped_{drive_.path()};
  std::string atapi_;
};

TEST_F(DriveC, EmptyListAddsTheNoFilesChild) {
  auto root = Run("", DRIVER_INFO_LISTED);
  ASSERT_EQ(root->GetChildCount(), 1);
  EXPECT_EQ(std::string(root->m_children.GetHead()->m_strName), L(IDS_NO_DRIVER_FILES));
  EXPECT_EQ(std::string(root->m_children.GetHead()->m_strValue), "");
}

TEST_F(DriveC, ListedPlacesOfEachForm) {
  // Where each form of entry is looked for: a bare name in system32\drivers, a leading backslash
  // in system32, a folder and name under the Windows folder, a full path as it stands; a leading *
  // makes a heading. Blanks around an entry are dropped. The typed letter case is kept, so
  // CDROM.SYS finds cdrom.sys and is still shown as CDROM.SYS. A bare name that isn't found is
  // reported under system32.
  auto root =
      Run(" atapi.sys ,CDROM.SYS, \\kernel32.dll, system\\vga.drv, *Heading text, C:\\tools\\tool.sys, nosuch.sys,"
          " system\\gone.drv, C:\\tools\\gone.sys",
          DRIVER_INFO_LISTED);
  EXPECT_EQ(Names(root.get()), std::vector<std::string>({
                                   "C:\\windows\\system32\\drivers\\atapi.sys",
                                   "C:\\windows\\system32\\drivers\\CDROM.SYS",
                                   "C:\\windows\\system32\\kernel32.dll",
                                   "C:\\windows\\system\\vga.drv",
                                   "*Heading text",
                                   "C:\\tools\\tool.sys",
                                   "C:\\windows\\system32\\nosuch.sys",
                                   // Not the Windows folder: the entry as resolved.
                                   "C:\\windows\\system\\gone.drv",
                                   "C:\\tools\\gone.sys",
                               }));
  std::vector<CInfoItem*> items = Children(root.get());
  // Entries 0 to 3 and 5 have a file, 4 is the heading and 6 to 8 are missing. A found file is
  // tested for the missing bit alone; a missing one must have that bit and no other.
  for (size_t i : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(items[i]->m_dwAttribute & DRIVER_ITEM_MISSING, 0u) << i;
    EXPECT_GT(items[i]->GetChildCount(), 0) << i;
  }
  EXPECT_EQ(items[4]->GetChildCount(), 0);
  EXPECT_EQ(std::string(items[4]->m_strValue), "");
  for (size_t i : {6, 7, 8}) {
    EXPECT_EQ(items[i]->m_dwAttribute, DRIVER_ITEM_MISSING) << i;
    EXPECT_EQ(std::string(items[i]->m_strValue), L(IDS_FILE_NOT_FOUND));
    EXPECT_EQ(items[i]->GetChildCount(), 0);
  }
}

TEST_F(DriveC, ChildrenOfAFileInOrder) {
  auto root = Run("atapi.sys", DRIVER_INFO_LISTED);
  ASSERT_EQ(root->GetChildCount(), 1);
  const CInfoItem* file = root->m_children.GetHead();
  const qelv_test::Shape shape = qelv_test::ShapeOf(file);
  // ASSERT, as the checks below index up to shape[10].
  ASSERT_EQ(shape.size(), 11u);
  const std::vector<std::string> names = {L(IDS_FILE_DATE),  L(IDS_SIZE),
                                          "Link Date",       L(IDS_FIXED_FILE_VERSION),
                                          L(IDS_LANGUAGE),   L(IDS_FILE_VERSION_TEXT),
                                          L(IDS_COMPANY),    "Copyright",
                                          L(IDS_PRODUCT),    L(IDS_COMMENTS),
                                          L(IDS_DESCRIPTION)};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(shape[i].first, names[i]) << i;
  struct stat st {};
  ASSERT_EQ(stat(atapi_.c_str(), &st), 0);
  EXPECT_EQ(shape[1].second, std::to_string(st.st_size) + " Byte(s)");
  EXPECT_EQ(shape[2].second, "3B7D8410");
  EXPECT_EQ(shape[3].second, "5.0.2200.1");
  // The native name of US English, then the language and code page.
  char native[64] = "";
  ASSERT_GT(GetLocaleInfoA(0x0409, LOCALE_SNATIVELANGNAME, native, sizeof(native)), 0);
  // 1033 is 0x0409 in decimal. The name is asked of GetLocaleInfoA, so the test doesn't depend on
  // its spelling.
  EXPECT_EQ(shape[4].second, std::string(native) + "(1033-1200)");
  EXPECT_EQ(shape[5].second, "5.0.2195.1");
  EXPECT_EQ(shape[6].second, "Halden Test Works");
  EXPECT_EQ(shape[7].second, "(C) Halden");
  EXPECT_EQ(shape[8].second, "Qelvane");
  EXPECT_EQ(shape[9].second, "c");
  EXPECT_EQ(shape[10].second, "ATAPI driver");
  struct tm t {};
  localtime_r(&st.st_mtime, &t);
  char date[64];
  // The date is expected in local time with its seconds rounded down to an even number, as DOS
  // file times count them in twos: 37 / 2 * 2 is 36.
  std::snprintf(date, sizeof(date), "%d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec / 2 * 2);
  EXPECT_EQ(shape[0].second, date);
}

TEST_F(DriveC, FilesWithoutVersionData) {
  auto root = Run("kernel32.dll, system\\vga.drv", DRIVER_INFO_LISTED);
  ASSERT_EQ(root->GetChildCount(), 2);
  std::vector<CInfoItem*> files = Children(root.get());
  // Date, size and, for the PE file, the link date; nothing of a version.
  EXPECT_EQ(qelv_test::NamesOf(files[0]), std::vector<std::string>({L(IDS_FILE_DATE), L(IDS_SIZE), "Link Date"}));
  EXPECT_EQ(qelv_test::NamesOf(files[1]), std::vector<std::string>({L(IDS_FILE_DATE), L(IDS_SIZE)}));
}

TEST_F(DriveC, SearchFindsEachFileOnce) {
  // The first four entries name one file in different spellings, and the first of them is the one
  // kept. A name without an extension is found with .sys, so cdrom gives cdrom.sys. nosuch leaves
  // no item at all, where listed mode would add one marked missing.
  auto root =
      Run("\\SystemRoot\\System32\\DRIVERS\\atapi.sys, System32\\drivers\\ATAPI.SYS, atapi, ATAPI.sys, nosuch,"
          " cdrom",
          DRIVER_INFO_SEARCH);
  EXPECT_EQ(Names(root.get()), std::vector<std::string>({"C:\\windows\\System32\\DRIVERS\\atapi.sys",
                                                         "C:\\windows\\system32\\drivers\\cdrom.sys"}));
}

TEST_F(DriveC, SizeOfThreeGigabytesIsNotNegative) {
  const std::string big = drive_.Write("windows/system32/drivers/big.sys", "");
  // truncate sets the length without 3 GB being written. 3000000000 is above 2147483647, so held
  // in a signed 32-bit size it would come out as -1294967296.
  ASSERT_EQ(truncate(big.c_str(), 3000000000LL), 0);
  auto root = Run("big.sys", DRIVER_INFO_LISTED);
  const qelv_test::Shape shape = qelv_test::ShapeOf(root->m_children.GetHead());
  ASSERT_EQ(shape.size(), 2u);
  EXPECT_EQ(shape[1].second, "3000000000 Byte(s)");
}

TEST_F(DriveC, LogLines) {
  // Capturing has to start before Run. After a line with the whole list, each entry gives one path
  // line and its outcome; for nosuch.sys that is the system32 path it is reported under.
  qelv_test::ScopedLogCapture log;
  Run("atapi.sys, nosuch.sys", DRIVER_INFO_LISTED);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>({"GetDriverInfo atapi.sys, nosuch.sys",
                                      "GetDriverInfoCore C:\\windows\\system32\\drivers\\atapi.sys", "Found!",
                                      "GetDriverInfoCore C:\\windows\\system32\\nosuch.sys", "Not Found!"}));
}

}  // namespace
