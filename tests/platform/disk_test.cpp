// Disk and volume information over the mount table and statvfs.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cctype>
#include <string>

#include "support/scoped_env.h"
#include "platform/volume.h"
#include "platform/win_disk.h"
#include "platform/win_kernel.h"

namespace {

using qelv_test::ScopedEnv;

// What a command prints, its last line without the newline.
std::string LastLineOf(const std::string& command) {
  std::string out;
  // If the command cannot be started, the result stays empty, and so it does when the command
  // prints nothing. Callers read an empty result as "the tool cannot say" and leave out the
  // comparison.
  if (FILE* p = popen(command.c_str(), "r")) {
    // Each fgets replaces what the one before gave, so only the last chunk remains. A last line of
    // more than 255 characters would come back as its tail alone.
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) out = buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The deepest mount point that covers the path wins, and table order only settles ties.
// /mnt/net/inner/y finds the sshfs mount with id 43 although the cifs mount on /mnt/net comes
// later, while /mnt/net/x has two equal points and takes cifs over nfs4.
TEST(Volume, FindsTheMountThatHoldsAPath) {
  // The rows have the layout of /proc/self/mountinfo. A space in a mount point is written as the
  // octal escape \040 and has to be decoded before it is compared with a path. The fields before
  // the dash vary in number (none for ext4, shared:5 and master:1 for vfat), so the type is found
  // from the dash and not by counting. The row for /broken has no dash and is passed over, which
  // leaves /broken/z to the root mount.
  const std::string table =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 28 8:17 / /media/usb\\040stick rw shared:5 master:1 - vfat /dev/sdb1 rw\n"
      "41 28 0:50 / /mnt/net rw - nfs4 server:/export rw\n"
      "42 28 0:51 / /mnt/ab rw - tmpfs tmpfs rw\n"
      "43 41 0:52 / /mnt/net/inner rw - fuse.sshfs user@host:/ rw\n"
      "44 28 0:53 / /mnt/net rw - cifs //srv/share rw\n"
      "45 28 0:54 / /broken rw no-dash-here\n";
  struct Case {
    const char* path;
    const char* point;
    const char* fstype;
    unsigned major, minor;
  };
  const Case cases[] = {
      {"/", "/", "ext4", 254, 0},
      {"/home/user", "/", "ext4", 254, 0},
      {"/proc/self", "/proc", "proc", 0, 21},
      {"/media/usb stick/dir", "/media/usb stick", "vfat", 8, 17},
      // The later of two mounts on one point is the one on top.
      {"/mnt/net/x", "/mnt/net", "cifs", 0, 53},
      {"/mnt/net/inner/y", "/mnt/net/inner", "fuse.sshfs", 0, 52},
      // A point covers its own folder only: /mnt/ab does not hold /mnt/abc.
      {"/mnt/abc", "/", "ext4", 254, 0},
      {"/mnt/ab", "/mnt/ab", "tmpfs", 0, 51},
      {"/broken/z", "/", "ext4", 254, 0},
  };
  for (const Case& c : cases) {
    qelv::volume::Mount m;
    ASSERT_TRUE(qelv::volume::FindMount(table, c.path, &m)) << c.path;
    EXPECT_EQ(c.point, m.point) << c.path;
    EXPECT_EQ(c.fstype, m.fstype) << c.path;
    EXPECT_EQ(c.major, m.major) << c.path;
    EXPECT_EQ(c.minor, m.minor) << c.path;
  }
  // No row to match, rows without the needed fields, and a path that does not start at the root
  // all give false, even though the last is asked of a good table.
  qelv::volume::Mount m;
  EXPECT_FALSE(qelv::volume::FindMount("", "/", &m));
  EXPECT_FALSE(qelv::volume::FindMount("1 2 3\n\n- - -\n", "/", &m));
  EXPECT_FALSE(qelv::volume::FindMount(table, "relative", &m));
}

// The removable flag decides only between fixed and removable disks. Memory, network and optical
// file systems keep their own type whatever it says: ramfs with true is still a RAM disk, and udf
// with false is still a CD-ROM.
TEST(Volume, DriveTypesAndFileSystemNamesAsWindowsGivesThem) {
  struct Case {
    const char* fstype;
    bool removable;
    unsigned type;
    // Only vfat has rows that differ by this count: 65524 clusters is still FAT, and one more
    // makes it FAT32. Rows with 0 show names that come out without a count.
    uint64_t clusters;
    const char* name;
  };
  const Case cases[] = {
      {"tmpfs", false, DRIVE_RAMDISK, 0, "TMPFS"},
      {"ramfs", true, DRIVE_RAMDISK, 0, "RAMFS"},
      {"nfs", false, DRIVE_REMOTE, 0, "NFS"},
      {"nfs4", false, DRIVE_REMOTE, 0, "NFS4"},
      {"cifs", false, DRIVE_REMOTE, 0, "CIFS"},
      {"smb3", false, DRIVE_REMOTE, 0, "SMB3"},
      {"smbfs", false, DRIVE_REMOTE, 0, "SMBFS"},
      {"9p", false, DRIVE_REMOTE, 0, "9P"},
      {"fuse.sshfs", false, DRIVE_REMOTE, 0, "FUSE.SSHFS"},
      {"iso9660", true, DRIVE_CDROM, 0, "ISO9660"},
      {"udf", false, DRIVE_CDROM, 0, "UDF"},
      {"ext4", false, DRIVE_FIXED, 1u << 20, "EXT4"},
      {"btrfs", true, DRIVE_REMOVABLE, 0, "BTRFS"},
      {"ntfs", false, DRIVE_FIXED, 0, "NTFS"},
      {"ntfs3", true, DRIVE_REMOVABLE, 0, "NTFS"},
      {"vfat", true, DRIVE_REMOVABLE, 65524, "FAT"},
      {"vfat", true, DRIVE_REMOVABLE, 65525, "FAT32"},
      {"msdos", false, DRIVE_FIXED, 2000, "FAT"},
      {"exfat", true, DRIVE_REMOVABLE, 1u << 24, "exFAT"},
      {"fuse.rclone", false, DRIVE_FIXED, 0, "FUSE.RCLONE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, qelv::volume::DriveTypeOf(c.fstype, c.removable)) << c.fstype;
    EXPECT_EQ(c.name, qelv::volume::FileSystemName(c.fstype, c.clusters)) << c.fstype << " " << c.clusters;
  }
}

std::string Upper(std::string s) {
  // toupper takes a value of unsigned char or EOF, so a negative char has to be converted first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// This machine's own volumes, compared with what findmnt and df say.
TEST(Disk, RealVolumesOfTheMappedDrives) {
  struct Case {
    const char* linux_root;
    const char* drive;
  };
  // Drive C is whatever folder QELV_DRIVE_C names, so it can stand for /dev/shm and then for
  // /proc, while Z shows the Linux root itself. The last case also checks that a drive is accepted
  // without its backslash.
  const Case cases[] = {{"/dev/shm", "C:\\"}, {"/", "Z:\\"}, {"/proc", "C:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linux_root);
    const std::string fstype = LastLineOf(std::string("findmnt -n -o FSTYPE -T ") + c.linux_root);
    // GTEST_SKIP returns from the whole test, so the cases after this one are not run either.
    if (fstype.empty()) GTEST_SKIP() << "findmnt cannot say what " << c.linux_root << " is";
    ScopedEnv drive("QELV_DRIVE_C", c.linux_root);
    char fs[32] = {};
    DWORD serial = 0, max_component = 0, flags = 0;
    ASSERT_TRUE(GetVolumeInformationA(c.drive, nullptr, 0, &serial, &max_component, &flags, fs, sizeof fs));
    if (fstype == "tmpfs") {
      EXPECT_EQ(static_cast<UINT>(DRIVE_RAMDISK), GetDriveTypeA(c.drive));
    }
    if (fstype == "ext4" || fstype == "xfs" || fstype == "btrfs") {
      // Whether the disk under the root is removable depends on the machine, so both answers are
      // accepted.
      EXPECT_TRUE(GetDriveTypeA(c.drive) == DRIVE_FIXED || GetDriveTypeA(c.drive) == DRIVE_REMOVABLE);
    }
    EXPECT_EQ(Upper(fstype), fs);
    EXPECT_NE(0u, max_component);
    EXPECT_NE(0u, flags & FILE_CASE_SENSITIVE_SEARCH);

    DWORD per_cluster = 0, sector = 0, free_clusters = 0, clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(c.drive, &per_cluster, &sector, &free_clusters, &clusters));
    ULARGE_INTEGER available{}, total{}, total_free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(c.drive, &available, &total, &total_free));
    // Widened before multiplying, so that this product and the one with the cluster count below
    // are both worked out in 64 bits.
    const uint64_t cluster = static_cast<uint64_t>(per_cluster) * sector;
    ASSERT_NE(0u, cluster);
    // The cluster count has only 32 bits: with clusters of 4096 bytes it runs out just below 16
    // TiB. The highest value is therefore not taken as an exact count, and the total is not
    // checked against it.
    if (clusters != 0xFFFFFFFFu) {
      EXPECT_EQ(total.QuadPart, cluster * clusters);
    }
    // A file system can hold back blocks from ordinary users, so what the caller may use can be
    // less than what is free.
    EXPECT_LE(available.QuadPart, total_free.QuadPart);
    EXPECT_LE(total_free.QuadPart, total.QuadPart);
    // With -B1 df counts in bytes, the unit of the total. Its heading comes first, so the last
    // line is the number; the digit test below passes over a heading or a dash.
    const std::string df = LastLineOf(std::string("df --output=size -B1 ") + c.linux_root);
    if (!df.empty() && std::isdigit(static_cast<unsigned char>(df.back()))) {
      EXPECT_EQ(std::strtoull(df.c_str(), nullptr, 10), total.QuadPart);
    }
  }
}

TEST(Disk, DrivesThatAreNotThere) {
  ScopedEnv drive("QELV_DRIVE_C", "/nonexistent-qelv-drive");
  struct Case {
    const char* root;
    DWORD error;
  };
  // The error tells two failures apart. A drive or folder that does not exist, whether C with its
  // missing target, the unmapped Q or a missing path on Z, is ERROR_PATH_NOT_FOUND; a path that
  // exists but is a file is ERROR_DIRECTORY.
  const Case cases[] = {
      {"C:\\", ERROR_PATH_NOT_FOUND},
      {"Q:\\", ERROR_PATH_NOT_FOUND},
      {"Z:\\proc\\self\\status", ERROR_DIRECTORY},
      {"Z:\\no\\such\\folder\\", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveTypeA(c.root));
    DWORD a = 7, b = 7, f = 7, t = 7;
    // Cleared so that an error left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceA(c.root, &a, &b, &f, &t));
    EXPECT_EQ(c.error, GetLastError());
    ULARGE_INTEGER x{};
    EXPECT_FALSE(GetDiskFreeSpaceExA(c.root, &x, nullptr, nullptr));
    char fs[16];
    EXPECT_FALSE(GetVolumeInformationA(c.root, nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs));
    EXPECT_EQ(c.error, GetLastError());
  }
}

TEST(Disk, VolumeNamesThatDoNotFitFail) {
  char fs[4] = "abc";
  SetLastError(0);
  // The size passed is 2 although the array has 4 bytes, so a name of two or more letters cannot
  // fit with its NUL: EXT4 would need 5. The old text must survive, with no cut-off name in its
  // place.
  EXPECT_FALSE(GetVolumeInformationA("Z:\\", nullptr, 0, nullptr, nullptr, nullptr, fs, 2));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_LENGTH), GetLastError());
  EXPECT_STREQ("abc", fs);
  // Every output may be null; the working directory's volume without a root.
  EXPECT_TRUE(GetVolumeInformationA(nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(GetDiskFreeSpaceA(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(GetDiskFreeSpaceExA(nullptr, nullptr, nullptr, nullptr));
  EXPECT_NE(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveTypeA(nullptr));
}

}  // namespace
