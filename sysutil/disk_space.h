// Size and free space of a volume, with the cluster size corrected for
// FAT32 volumes on Windows 95 OSR2, 98 and Me.
#pragma once

#include "platform/win_types.h"

// Sizes in megabytes (2^20 bytes), the cluster size in bytes. 1 when the
// sizes are good; 0 with all three 0 when the volume cannot be read, and 0
// with the classic counts' sizes on a Windows 9x where the large-disk call
// is missing or the drive is a RAM disk.
BOOL GetDiskSpace(const char* root, double* total_mb, double* free_mb, DWORD* cluster_bytes);

// The cluster size Windows formats a FAT32 volume of total_mb with.
DWORD Fat32DefaultClusterBytes(double total_mb);
