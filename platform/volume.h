// What the disk calls (disk.cpp) know of a mapped drive's volume: the
// mount that holds its root, read from /proc/self/mountinfo, and how
// Windows would name and class it. The pure parts, for tests.
#pragma once

#include <cstdint>
#include <string>

namespace qelv::volume {

struct Mount {
  std::string point;   // where it is mounted
  std::string fstype;  // "ext4", "tmpfs", "fuse.sshfs", ...
  std::string source;  // "/dev/sda1", "server:/export", ...
  unsigned major = 0, minor = 0;
};

// The mount that holds path (absolute, symlinks resolved) in a mountinfo
// text: the one with the longest mount point above it, the later of two
// on the same point. False when no line covers it.
bool FindMount(const std::string& mountinfo, const std::string& path, Mount* out);

// DRIVE_RAMDISK for tmpfs and ramfs, DRIVE_REMOTE for network file
// systems, DRIVE_CDROM for iso9660 and udf, DRIVE_REMOVABLE for a device
// the kernel calls removable, else DRIVE_FIXED.
unsigned DriveTypeOf(const std::string& fstype, bool removable);

// "NTFS", "FAT" or "FAT32" (by the cluster count, as FAT itself decides),
// "exFAT"; otherwise the Linux type in upper case.
std::string FileSystemName(const std::string& fstype, uint64_t total_clusters);

}  // namespace qelv::volume
