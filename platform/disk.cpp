// Disk and volume information of a mapped drive over statvfs and the
// mount table.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/file_read.h"
#include "platform/text_scan.h"
#include "platform/volume.h"
#include "platform/win_disk.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"

namespace qelv::volume {
namespace {

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: \377 is 255. A backslash without
    // three such digits behind it is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits at blanks and drops empty words. It must run before Unescape, or a blank inside a mount
// point would split the field.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Tells whether path is the mount point itself or lies below it. The character after the point
// must be a slash, so "/mnt" covers "/mnt/c" but not "/mnt2". The root needs its own case, since
// its slash is already part of the point.
bool Covers(const std::string& point, const std::string& path) {
  if (point == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, point.size(), point) == 0 && (path.size() == point.size() || path[point.size()] == '/');
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

// Picks the longest mount point that covers path, since the deepest mount is the one that holds
// it. For "/mnt/c/game", "/mnt/c" beats "/mnt" and "/", whatever the order of the lines. *out is
// written only when a line matches.
bool FindMount(const std::string& mountinfo, const std::string& path, Mount* out) {
  bool found = false;
  size_t best = 0;
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    size_t end = mountinfo.find('\n', pos);
    if (end == std::string::npos) end = mountinfo.size();
    const std::vector<std::string> w = Words(mountinfo.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root point options [optional...] - type source super
    size_t dash = 6;
    while (dash < w.size() && w[dash] != "-") ++dash;
    // The number of optional fields varies, so type and source are found by counting from the
    // dash. A line without the dash, or without both words after it, is skipped.
    if (w.size() < 6 || dash + 2 >= w.size()) continue;
    Mount m;
    m.point = Unescape(w[4]);
    // Only shorter points are rejected, so of two mounts on the same point the later line wins; it
    // is the one mounted on top.
    if (!Covers(m.point, path) || m.point.size() < best) continue;
    m.fstype = Unescape(w[dash + 1]);
    m.source = Unescape(w[dash + 2]);
    const size_t colon = w[2].find(':');
    if (colon != std::string::npos) {
      m.major = static_cast<unsigned>(std::strtoul(w[2].c_str(), nullptr, 10));
      m.minor = static_cast<unsigned>(std::strtoul(w[2].c_str() + colon + 1, nullptr, 10));
    }
    best = m.point.size();
    *out = m;
    found = true;
  }
  return found;
}

// The file system's type decides first, and the removable flag matters only for types not listed
// here. An ISO image on a removable stick is therefore a CD-ROM.
unsigned DriveTypeOf(const std::string& fstype, bool removable) {
  static const char* const kRemote[] = {"nfs",  "nfs4", "cifs", "smb3",           "smbfs",
                                        "9p",   "afs",  "ceph", "fuse.sshfs",     "fuse.glusterfs"};
  const std::string t = Lower(fstype);
  if (t == "tmpfs" || t == "ramfs") return DRIVE_RAMDISK;
  if (t == "iso9660" || t == "udf") return DRIVE_CDROM;
  for (const char* r : kRemote) {
    if (t == r) return DRIVE_REMOTE;
  }
  return removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

// The cluster count is used for the FAT types alone: 65524 clusters give "FAT" and 65525 give
// "FAT32". A type not known here is returned in capitals, so "ext4" becomes "EXT4".
std::string FileSystemName(const std::string& fstype, uint64_t total_clusters) {
  const std::string t = Lower(fstype);
  if (t == "ntfs" || t == "ntfs3") return "NTFS";
  // FAT32 from 65525 clusters on, whatever the driver's name.
  if (t == "vfat" || t == "msdos" || t == "fat") return total_clusters >= 65525 ? "FAT32" : "FAT";
  if (t == "exfat") return "exFAT";
  std::string up = fstype;
  for (char& c : up) c = text::AsciiUpper(c);
  return up;
}

}  // namespace qelv::volume

namespace {

// A volume's Linux facts. Error codes as Windows gives them for a drive
// that is not there.
struct Volume {
  std::string root;  // the mapped folder, symlinks resolved
  struct statvfs vfs {};
  qelv::volume::Mount mount;
  bool has_mount = false;
};

// "C:\", "C:", "Z:\folder\" or null (the working directory); the mount
// is left to FindVolumeMount.
bool OpenVolume(LPCSTR root, Volume* v, DWORD* error) {
  std::string path = root == nullptr ? std::string(".") : qelv::MapWindowsPath(root);
  if (path.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // Given a null buffer, realpath allocates the result, so it is copied into root and freed at
  // once. It also fails when the path does not exist.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  v->root = real;
  std::free(real);
  struct stat st;
  // A path that exists but names a file gets its own error code, different from a missing path.
  if (stat(v->root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = ERROR_DIRECTORY;
    return false;
  }
  if (statvfs(v->root.c_str(), &v->vfs) != 0) {
    *error = ERROR_NOT_READY;
    return false;
  }
  return true;
}

// The mount that holds the volume's root; only the drive type and the
// volume's information need it, so the free-space calls skip the table.
void FindVolumeMount(Volume* v) {
  // has_mount stays false both when the table cannot be read and when no mount covers the root;
  // callers must check it before they use mount.
  std::string table;
  v->has_mount = qelv::ReadFileBytes("/proc/self/mountinfo", &table, nullptr, 16u << 20) &&
                 qelv::volume::FindMount(table, v->root, &v->mount);
}

// The kernel's word on whether the device (or the disk of a partition)
// can be taken out.
bool Removable(const qelv::volume::Mount& m) {
  // Major number 0 belongs to mounts without a block device of their own, so there is no sysfs
  // entry to ask.
  if (m.major == 0) return false;
  const std::string dev = "/sys/dev/block/" + std::to_string(m.major) + ":" + std::to_string(m.minor);
  std::string flag;
  // A partition's directory has no such file, but its parent directory is the whole disk's. The
  // kernel follows the link before it applies "..", so the second path reaches that disk.
  if (!qelv::ReadFileBytes(dev + "/removable", &flag, nullptr, 64) &&
      !qelv::ReadFileBytes(dev + "/../removable", &flag, nullptr, 64)) {
    return false;
  }
  return !flag.empty() && flag[0] == '1';
}

// The block counts of statvfs are in units of f_frsize; f_bsize serves only when that is 0.
uint64_t ClusterBytes(const struct statvfs& s) { return s.f_frsize != 0 ? s.f_frsize : s.f_bsize; }

// Large counts stop at the 32-bit maximum instead of wrapping to a small number. With clusters of
// 4096 bytes that happens at 16 TiB.
DWORD Clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(v); }

// A 32-bit serial number from the file system's id.
DWORD SerialOf(const struct statvfs& s) {
  const uint64_t id = static_cast<uint64_t>(s.f_fsid);
  // Folds the upper half into the lower, so both halves of a 64-bit id affect the serial; an id
  // that fits 32 bits comes through unchanged.
  return static_cast<DWORD>(id ^ (id >> 32));
}

// udev writes a label's blanks and slashes as \xNN.
std::string UnescapeLabel(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast to unsigned char is needed because isxdigit is undefined for negative values, which
    // bytes of a UTF-8 label can be.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      // "A\x20B" becomes "A B".
      out += static_cast<char>(std::strtoul(s.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The volume's label, as udev lists it, when the device has one.
std::string LabelOf(const qelv::volume::Mount& m) {
  // Sources such as "tmpfs" or "host:/share" are not device paths and have no label to look up.
  if (m.source.empty() || m.source[0] != '/') return std::string();
  char* dev = realpath(m.source.c_str(), nullptr);
  if (dev == nullptr) return std::string();
  const std::string device = dev;
  std::free(dev);
  std::string label;
  static const char kDir[] = "/dev/disk/by-label";
  if (DIR* d = opendir(kDir)) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      char* target = realpath((std::string(kDir) + "/" + e->d_name).c_str(), nullptr);
      // The entries are links named after labels, so both sides are resolved to the real device
      // before they are compared. A link that leads nowhere gives null, which free accepts.
      const bool same = target != nullptr && device == target;
      std::free(target);
      if (same) {
        label = UnescapeLabel(e->d_name);
        break;
      }
    }
    closedir(d);
  }
  // udev's names are UTF-8, while the ANSI calls hand out code page 932. An empty result means
  // that no label was found.
  return qelv::Utf8ToCp932(label);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                              LPDWORD free_clusters, LPDWORD total_clusters) {
  Volume v;
  DWORD error = 0;
  if (!OpenVolume(root, &v, &error)) return Fail(error);
  const uint64_t cluster = ClusterBytes(v.vfs);
  // Sectors of 512 bytes where the cluster is a whole number of them.
  const DWORD sector = cluster % 512 == 0 && cluster != 0 ? 512 : static_cast<DWORD>(cluster);
  // Sector size times this count gives the cluster again: 4096 bytes are 8 sectors of 512. A
  // cluster that 512 does not divide is reported as one sector of its full size, and a size of 0
  // avoids the division.
  if (sectors_per_cluster) *sectors_per_cluster = sector != 0 ? static_cast<DWORD>(cluster / sector) : 0;
  if (bytes_per_sector) *bytes_per_sector = sector;
  if (free_clusters) *free_clusters = Clamp32(v.vfs.f_bavail);
  if (total_clusters) *total_clusters = Clamp32(v.vfs.f_blocks);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total_bytes,
                                PULARGE_INTEGER total_free) {
  Volume v;
  DWORD error = 0;
  if (!OpenVolume(directory, &v, &error)) return Fail(error);
  const uint64_t cluster = ClusterBytes(v.vfs);
  // f_bavail leaves out the blocks reserved for the superuser, while f_bfree below includes them,
  // so the caller's share can be less than the total free space.
  if (free_to_caller) free_to_caller->QuadPart = static_cast<uint64_t>(v.vfs.f_bavail) * cluster;
  if (total_bytes) total_bytes->QuadPart = static_cast<uint64_t>(v.vfs.f_blocks) * cluster;
  if (total_free) total_free->QuadPart = static_cast<uint64_t>(v.vfs.f_bfree) * cluster;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

UINT WINAPI GetDriveTypeA(LPCSTR root) {
  Volume v;
  DWORD error = 0;
  // Any failure to open the root gives this one drive type; the exact cause is left in the last
  // error.
  if (!OpenVolume(root, &v, &error)) {
    SetLastError(error);
    return DRIVE_NO_ROOT_DIR;
  }
  FindVolumeMount(&v);
  SetLastError(ERROR_SUCCESS);
  if (!v.has_mount) return DRIVE_UNKNOWN;
  return qelv::volume::DriveTypeOf(v.mount.fstype, Removable(v.mount));
}

BOOL WINAPI GetVolumeInformationA(LPCSTR root, LPSTR volume_name, DWORD volume_name_size, LPDWORD serial_number,
                                  LPDWORD max_component_length, LPDWORD file_system_flags, LPSTR file_system_name,
                                  DWORD file_system_name_size) {
  Volume v;
  DWORD error = 0;
  if (!OpenVolume(root, &v, &error)) return Fail(error);
  FindVolumeMount(&v);
  const std::string type = v.has_mount ? v.mount.fstype : std::string("unknown");
  const std::string fs = qelv::volume::FileSystemName(type, v.vfs.f_blocks);
  const std::string label = v.has_mount ? LabelOf(v.mount) : std::string();
  // Both buffers are checked before either is written, so a failed call leaves them untouched. The
  // sizes include the final NUL: the label "DATA" needs 5 bytes.
  if ((volume_name && label.size() + 1 > volume_name_size) ||
      (file_system_name && fs.size() + 1 > file_system_name_size)) {
    return Fail(ERROR_BAD_LENGTH);
  }
  if (volume_name) std::memcpy(volume_name, label.c_str(), label.size() + 1);
  if (file_system_name) std::memcpy(file_system_name, fs.c_str(), fs.size() + 1);
  if (serial_number) *serial_number = SerialOf(v.vfs);
  if (max_component_length) *max_component_length = static_cast<DWORD>(v.vfs.f_namemax);
  if (file_system_flags) {
    // The Windows file systems fold case; what Linux keeps is exact.
    const bool windows_fs = fs == "NTFS" || fs == "FAT" || fs == "FAT32" || fs == "exFAT";
    DWORD flags = FILE_CASE_PRESERVED_NAMES;
    // Decided from the reported name, so a type FileSystemName does not map, such as "EXT4",
    // counts as case-sensitive.
    if (!windows_fs) flags |= FILE_CASE_SENSITIVE_SEARCH;
    if (windows_fs) flags |= FILE_UNICODE_ON_DISK;
    if (fs == "NTFS") flags |= FILE_PERSISTENT_ACLS;
    if (v.vfs.f_flag & ST_RDONLY) flags |= FILE_READ_ONLY_VOLUME;
    *file_system_flags = flags;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
