// Which Windows release, edition and rights the module runs under. Each
// check asks the system afresh and keeps nothing; a version record the
// system cannot give makes a check false.
#pragma once

#include "platform/win_types.h"

// Basic version record.
BOOL IsWin9x();       // platform 1: Windows 95, 98, Me
BOOL IsWin95();       // platform 1, minor 0
BOOL IsWin95OSR2();   // platform 1, minor 0, build above 950
BOOL IsWin95OSR25();  // platform 1, minor 0, build above 1111
BOOL IsWin98();       // platform 1, minor 10
BOOL IsWin98SE();     // platform 1, build 2222
BOOL IsWinMe();       // platform 1, minor 90
BOOL IsWin32s();      // platform 0
BOOL IsWinNT();       // platform 2
BOOL IsWinNTMajor(DWORD major);
// Major above the given one, or equal to it with the minor at least the given one.
BOOL IsWinNTAtLeast(DWORD major, DWORD minor);
BOOL IsWinNT4();
BOOL IsWin2000();
BOOL IsWin2000OrLater();
// Major 5 or above and minor 1 or above, whatever the major: 6.0 fails, 6.1 passes.
BOOL IsWinXPOrLater();

// Extended version record.
BOOL IsWinXPWorkstation();   // as IsWinXPOrLater, product type VER_NT_WORKSTATION
BOOL IsWinXPHome();          // and VER_SUITE_PERSONAL
BOOL IsWinXPProfessional();  // and not VER_SUITE_PERSONAL
BOOL IsWinServer2003();      // major 5 or above, minor 2 or above, not a workstation

// Editions: the extended record's product type on major 5, the registry's
// ProductType ("WinNT"; "ServerNT" or "LanmanNT") otherwise.
BOOL IsNTWorkstation();
BOOL IsNTServer();

// Whether the process token holds the built-in Administrators group.
BOOL IsAdministrator();

// Fills platform, major, minor, build (its low 16 bits) and the
// service-pack text (csd_version: at least 128 bytes) from the basic
// record; 1 on the NT family, 0 otherwise. A null output is skipped.
BOOL GetOSVersion(DWORD* platform, DWORD* major, DWORD* minor, DWORD* build, char* csd_version);
