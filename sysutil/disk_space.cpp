/*
 * Sizes come first from the classic cluster counts; on the three Windows 9x versions tested for, a
 * late-bound 64-bit call then replaces them. FAT32 volumes there also get a cluster size worked
 * out from the volume size. Results are gathered in locals and copied out at the end, so each
 * output pointer may be null.
 */
#include "sysutil/disk_space.h"

#include "framework/cstring.h"
#include "ident/os_checks.h"
#include "platform/win_disk.h"
#include "sysutil/late_bound.h"

namespace {

using GetDiskFreeSpaceExProc = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

constexpr double kMegabyte = 1048576.0;
constexpr DWORD kFileSystemNameChars = 16;

bool IsFat32(const char* root) {
  // One zeroed byte more than the call is told about, so the name stays terminated.
  char name[kFileSystemNameChars + 1] = {0};
  if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, name, kFileSystemNameChars)) return false;
  CString upper(name);
  upper.MakeUpper();
  return upper.Find("FAT32") >= 0;
}

// The sizes of a Windows 9x system, whose classic counts stop at 2 GB.
BOOL LargeDiskSpace(const char* root, double* total_mb, double* free_mb, DWORD* cluster_bytes) {
  CLateBoundLibrary kernel("KERNEL32.DLL");
  GetDiskFreeSpaceExProc proc = kernel.Find<GetDiskFreeSpaceExProc>("GetDiskFreeSpaceExA");
  // Leaves the outputs untouched, so the classic sizes survive with a result of 0.
  if (proc == nullptr || GetDriveTypeA(root) == DRIVE_RAMDISK) return FALSE;
  ULARGE_INTEGER to_caller, total, total_free;
  if (!proc(root, &to_caller, &total, &total_free)) {
    *total_mb = 0;
    *free_mb = 0;
    *cluster_bytes = 0;
    return FALSE;
  }
  *total_mb = static_cast<double>(total.QuadPart) / kMegabyte;
  *free_mb = static_cast<double>(to_caller.QuadPart) / kMegabyte;
  // Other file systems keep the classic cluster size.
  if (IsFat32(root)) *cluster_bytes = Fat32DefaultClusterBytes(*total_mb);
  return TRUE;
}

}  // namespace

DWORD Fat32DefaultClusterBytes(double total_mb) {
  // Upper bounds are exclusive: 8191 MB gives 4096, 8192 MB gives 8192.
  if (total_mb < 512) return 512;
  if (total_mb < 8192) return 4096;
  if (total_mb < 16384) return 8192;
  if (total_mb < 32768) return 16384;
  return 32768;
}

BOOL GetDiskSpace(const char* root, double* total_mb, double* free_mb, DWORD* cluster_bytes) {
  double total = 0, free = 0;
  DWORD cluster = 0;
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
  BOOL result = FALSE;
  if (GetDiskFreeSpaceA(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &total_clusters)) {
    cluster = bytes_per_sector * sectors_per_cluster;
    // Converted to double before multiplying: 32768 bytes times 200000 clusters would overflow 32
    // bits.
    free = static_cast<double>(cluster) * free_clusters / kMegabyte;
    total = static_cast<double>(cluster) * total_clusters / kMegabyte;
    result = IsWin95OSR2() || IsWin98() || IsWinMe() ? LargeDiskSpace(root, &total, &free, &cluster) : TRUE;
  }
  if (total_mb != nullptr) *total_mb = total;
  if (free_mb != nullptr) *free_mb = free;
  if (cluster_bytes != nullptr) *cluster_bytes = cluster;
  return result;
}
