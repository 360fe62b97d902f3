// advapi32 token and SID services (security.cpp): the process token holds
// the built-in Administrators group when the process runs as root or its
// user is in the sudo, wheel or admin group.
#pragma once

#include "platform/win_types.h"

#ifndef _WIN32

typedef HANDLE* PHANDLE;
typedef DWORD* PDWORD;
#define ANYSIZE_ARRAY 1
typedef void* PVOID;
typedef void* PSID;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
typedef SID_IDENTIFIER_AUTHORITY* PSID_IDENTIFIER_AUTHORITY;

// The layout behind a PSID: 8 bytes and 4 per sub-authority.
struct SID {
  BYTE Revision;  // SID_REVISION
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[ANYSIZE_ARRAY];
};
#define SID_REVISION 1

#define SECURITY_NULL_SID_AUTHORITY {0, 0, 0, 0, 0, 0}
#define SECURITY_WORLD_SID_AUTHORITY {0, 0, 0, 0, 0, 1}
#define SECURITY_NT_AUTHORITY {0, 0, 0, 0, 0, 5}
#define SECURITY_WORLD_RID 0x00000000u
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000Bu
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u
#define DOMAIN_ALIAS_RID_USERS 0x00000221u
#define SID_MAX_SUB_AUTHORITIES 15

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};

#define SE_GROUP_MANDATORY 0x00000001u
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002u
#define SE_GROUP_ENABLED 0x00000004u

struct TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[ANYSIZE_ARRAY];
};
typedef TOKEN_GROUPS* PTOKEN_GROUPS;

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups = 2,
  TokenPrivileges = 3,
  TokenOwner = 4,
  TokenPrimaryGroup = 5,
};

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_QUERY_SOURCE 0x0010u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ADJUST_GROUPS 0x0040u
#define TOKEN_ADJUST_DEFAULT 0x0080u
#define TOKEN_READ 0x00020008u

// process: GetCurrentProcess(). The token is a kernel handle; CloseHandle
// releases it.
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token);
// TokenGroups only: the TOKEN_GROUPS record with its SIDs inside the same
// buffer. A buffer shorter than needed fails with ERROR_INSUFFICIENT_BUFFER
// and *return_length says how many bytes are needed.
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD info_length,
                                PDWORD return_length);
// A SID of count (1..8) sub-authorities; release it with FreeSid.
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1,
                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                     PSID* sid);
BOOL WINAPI EqualSid(PSID sid1, PSID sid2);
// Null on success.
PVOID WINAPI FreeSid(PSID sid);
BOOL WINAPI IsValidSid(PSID sid);

#endif  // _WIN32
