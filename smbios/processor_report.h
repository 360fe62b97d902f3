// One sub-tree per processor socket from SMBIOS processor structures.
#pragma once

class CInfoItem;

// The socket's sub-tree, or null when the host has no such structure.
CInfoItem* SMBIOSGetCPUInfo(int index);
