// kernel32 disk and volume information (disk.cpp) over statvfs/statfs of
// the mapped root of a drive.
#pragma once

#include "platform/win_types.h"

#ifndef _WIN32

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001u
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u
#define FILE_PERSISTENT_ACLS 0x00000008u
#define FILE_READ_ONLY_VOLUME 0x00080000u

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  uint64_t QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

// root: "C:\" (null: the working directory's volume). Counts in the
// classic form: clusters of sectors of bytes; cluster counts above
// 0xFFFFFFFF are clamped as Windows clamps them.
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                              LPDWORD free_clusters, LPDWORD total_clusters);
// Bytes: available to this user, total, free in all. Any output may be null.
BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total_bytes,
                                PULARGE_INTEGER total_free);
// DRIVE_NO_ROOT_DIR when root names no mapped folder.
UINT WINAPI GetDriveTypeA(LPCSTR root);
// The file-system name as Windows spells it ("NTFS", "FAT32", ...), or the
// Linux type in upper case. Any output may be null.
BOOL WINAPI GetVolumeInformationA(LPCSTR root, LPSTR volume_name, DWORD volume_name_size, LPDWORD serial_number,
                                  LPDWORD max_component_length, LPDWORD file_system_flags, LPSTR file_system_name,
                                  DWORD file_system_name_size);

#endif  // _WIN32
