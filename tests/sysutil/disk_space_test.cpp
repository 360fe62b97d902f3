// Disk space of real volumes through drive C, on the NT family and on the
// Windows 9x releases that correct it.
#include "sysutil/disk_space.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <string>

#include "file_fixture.h"
#include "support/scoped_identity.h"

namespace {

using qelv_test::ScopedIdentity;

struct Space {
  BOOL result;
  double total_mb, free_mb;
  DWORD cluster;
};

Space Measure(const char* root) {
  Space s{7, -1, -1, 7};
  s.result = GetDiskSpace(root, &s.total_mb, &s.free_mb, &s.cluster);
  return s;
}

double TotalMb(const std::string& folder) {
  struct statvfs v;
  EXPECT_EQ(0, statvfs(folder.c_str(), &v));
  return static_cast<double>(v.f_blocks) * v.f_frsize / 1048576.0;
}

TEST(DiskSpace, Fat32DefaultClusterByTheVolumesSize) {
  const struct {
    double mb;
    DWORD cluster;
  } cases[] = {{100, 512},     {511.9, 512},   {512, 4096},    {8191, 4096},   {8192, 8192},    {16383, 8192},
               {16384, 16384}, {20000, 16384}, {32767, 16384}, {32768, 32768}, {2000000, 32768}};
  for (const auto& c : cases) EXPECT_EQ(c.cluster, Fat32DefaultClusterBytes(c.mb)) << c.mb;
}

// A fixed disk (the folder of the tests) and a RAM disk (/dev/shm).
TEST(DiskSpace, NtFamilyAndWindows9x) {
  qelv_test::TempFolder fixed;
  const std::string ram = "/dev/shm";
  struct Case {
    const char* setting;
    std::string folder;
    BOOL result;
  };
  const Case cases[] = {
      {"win10", fixed.path(), TRUE},
      {"nt4ws", ram, TRUE},
      // The large-disk call: its sizes, and 1.
      {"win98", fixed.path(), TRUE},
      {"win95osr2", fixed.path(), TRUE},
      {"winme", fixed.path(), TRUE},
      // Windows 95 before OSR2 has no large-disk call to ask.
      {"win95", fixed.path(), TRUE},
      // A RAM disk is not asked: the classic sizes, and 0.
      {"win98se", ram, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.folder);
    ScopedIdentity identity(c.setting);
    qelv_test::ScopedDriveC drive_c(c.folder);
    const Space s = Measure("C:\\");
    EXPECT_EQ(c.result, s.result);
    EXPECT_GT(s.cluster, 0u);
    EXPECT_NEAR(TotalMb(c.folder), s.total_mb, 1.0);
    EXPECT_GE(s.total_mb, s.free_mb);
    EXPECT_GE(s.free_mb, 0);
  }
}

TEST(DiskSpace, AVolumeThatIsNotThereIsZero) {
  ScopedIdentity identity("win98");
  qelv_test::ScopedDriveC drive_c("/nonexistent-qelv");
  for (const char* root : {"C:\\", "Q:\\"}) {
    const Space s = Measure(root);
    EXPECT_EQ(FALSE, s.result) << root;
    EXPECT_EQ(0, s.total_mb);
    EXPECT_EQ(0, s.free_mb);
    EXPECT_EQ(0u, s.cluster);
  }
}

}  // namespace
