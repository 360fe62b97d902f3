// The process token, its groups by the size-needed protocol, and SIDs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/security_facts.h"
#include "platform/test_hooks.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/win_security.h"

namespace {

// The caller owns the SID and gives it back with FreeSid. Only the first count of the eight values
// go into it, so with count 1 the zero in b is just a filler. The authority comes by value, which
// gives the call an address to read.
PSID Sid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD a = 0, DWORD b = 0) {
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&authority, count, a, b, 0, 0, 0, 0, 0, 0, &sid));
  return sid;
}

// The groups of a fresh token read as IsAdministrator reads them: first
// into 16 bytes, then into the size asked for.
std::vector<BYTE> ReadGroups(DWORD* first_error) {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token));
  std::vector<BYTE> buf(16);
  DWORD need = 0;
  // Sixteen bytes are too few for the groups, so this call must fail and leave the full size in
  // need. The error is read at once, before another call can replace it.
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buf.data(), 16, &need));
  *first_error = GetLastError();
  buf.resize(need);
  DWORD again = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buf.data(), need, &again));
  EXPECT_EQ(need, again);
  EXPECT_TRUE(CloseHandle(token));
  // The groups point at SIDs inside this same block. Returning the local vector hands over its
  // storage, so those pointers stay good; a copy of the vector would still point into the old
  // block.
  return buf;
}

// Stops at the first match, so the entries behind it go unchecked; a group that is missing makes
// it check the whole list.
bool HasGroup(const std::vector<BYTE>& buf, PSID wanted) {
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const SID_AND_ATTRIBUTES* g = &groups->Groups[0] + i;
    // Each SID lies inside the block, so the block alone can be freed.
    const BYTE* sid = static_cast<const BYTE*>(g->Sid);
    // Eight bytes are the fixed part of a SID: revision, count and the six-byte authority.
    EXPECT_TRUE(sid >= buf.data() && sid + 8 <= buf.data() + buf.size());
    EXPECT_NE(0u, g->Attributes & SE_GROUP_ENABLED);
    if (EqualSid(g->Sid, wanted)) return true;
  }
  return false;
}

TEST(Token, AdministratorsIsInTheTokenOfAnAdministrator) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
  PSID admins = Sid(nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  PSID users = Sid(nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
  PSID everyone = Sid(world, 1, SECURITY_WORLD_RID);
  for (bool administrator : {true, false}) {
    // ReadGroups opens a token of its own, and does so while scope lives, so the setting can show
    // in it. Only Administrators follows the switch; Users and Everyone must be there both times.
    qelv::ScopedAdministrator scope(administrator);
    DWORD first_error = 0;
    const std::vector<BYTE> groups = ReadGroups(&first_error);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), first_error);
    EXPECT_EQ(administrator, HasGroup(groups, admins));
    EXPECT_TRUE(HasGroup(groups, users));
    EXPECT_TRUE(HasGroup(groups, everyone));
  }
  // Without the seam, the account decides: root is an administrator.
  if (geteuid() == 0) {
    DWORD first_error = 0;
    EXPECT_TRUE(HasGroup(ReadGroups(&first_error), admins));
  }
  for (PSID s : {admins, users, everyone}) EXPECT_EQ(nullptr, FreeSid(s));
}

TEST(Token, AccountsThatAdministerTheMachine) {
  struct Case {
    unsigned uid;
    std::vector<std::string> groups;
    bool admin;
  };
  // Uid 0 needs no group. The other accounts need one named exactly sudo, wheel or admin, and one
  // among others is enough; a different case or a longer or shorter name does not count.
  const Case cases[] = {
      {0, {}, true},
      {1000, {"users"}, false},
      {1000, {"users", "sudo"}, true},
      {1000, {"wheel"}, true},
      {1000, {"admin"}, true},
      {1000, {"Sudo", "sudoers", "adm"}, false},
      {1000, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.admin, qelv::security::IsAdministratorAccount(c.uid, c.groups)) << c.uid << " " << c.groups.size();
  }
}

TEST(Token, CallsOutsideTheProtocolFail) {
  HANDLE token = nullptr, query_less = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_DEFAULT, &query_less));
  const HANDLE file = CreateFileA("/proc/self/status", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  const HANDLE forged = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0u));
  BYTE buf[512];
  DWORD need = 0;
  HANDLE out = nullptr;
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"another process", [&] { return OpenProcessToken(reinterpret_cast<HANDLE>(8), TOKEN_QUERY, &out); },
       ERROR_INVALID_HANDLE},
      {"no token output", [&] { return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, nullptr); }, ERROR_NOACCESS},
      {"a forged handle", [&] { return GetTokenInformation(forged, TokenGroups, buf, sizeof buf, &need); },
       ERROR_INVALID_HANDLE},
      {"a file's handle", [&] { return GetTokenInformation(file, TokenGroups, buf, sizeof buf, &need); },
       ERROR_INVALID_HANDLE},
      {"no TOKEN_QUERY", [&] { return GetTokenInformation(query_less, TokenGroups, buf, sizeof buf, &need); },
       ERROR_ACCESS_DENIED},
      {"another class", [&] { return GetTokenInformation(token, TokenPrivileges, buf, sizeof buf, &need); },
       ERROR_INVALID_PARAMETER},
      {"no length output", [&] { return GetTokenInformation(token, TokenGroups, buf, sizeof buf, nullptr); },
       ERROR_NOACCESS},
      {"no buffer", [&] { return GetTokenInformation(token, TokenGroups, nullptr, 0, &need); },
       ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    // Neighbouring rows expect the same code, so without this reset a call that sets no error
    // could pass on the one left by the row before.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
  EXPECT_EQ(nullptr, out);
  EXPECT_NE(0u, need) << "the size needed, even without a buffer";
  // A file call on a token is refused, as a token call on a file is.
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(token, buf, 1, &read, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(CloseHandle(query_less));
  EXPECT_TRUE(CloseHandle(token));
  // The variable keeps its old value after the first close, so this tests that the handle itself
  // has been retired.
  EXPECT_FALSE(CloseHandle(token)) << "a token closes once";
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buf, sizeof buf, &need)) << "nor is used after";
}

TEST(Sid, AllocationAndComparison) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
  // b has the content of a in memory of its own; c differs in the last sub-authority, d in their
  // number, e in the authority.
  PSID a = Sid(nt, 2, 0x20, 0x220), b = Sid(nt, 2, 0x20, 0x220), c = Sid(nt, 2, 0x20, 0x221), d = Sid(nt, 1, 0x20),
       e = Sid(world, 2, 0x20, 0x220);
  // Revision 1, two sub-authorities, the authority as six bytes with the highest first, then each
  // sub-authority with the lowest first: 544 is 0x220 and lies as 20 02 00 00. That makes 8 + 2 *
  // 4 = 16 bytes.
  const BYTE want[16] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};  // S-1-5-32-544
  EXPECT_EQ(0, std::memcmp(want, a, sizeof want));
  struct Case {
    PSID x, y;
    bool equal;
  };
  const Case cases[] = {{a, b, true}, {a, a, true}, {a, c, false}, {a, d, false}, {a, e, false}};
  for (const Case& k : cases) {
    // EqualSid answers FALSE for unequal and for invalid SIDs alike, and the last error tells them
    // apart. The odd start value proves that the call itself sets success.
    SetLastError(12345);
    EXPECT_EQ(k.equal, EqualSid(k.x, k.y) != FALSE);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  }
  // Revision 2 with one sub-authority: its 12 bytes would fit in the 16, so the revision alone
  // makes it invalid.
  BYTE bad[16] = {2, 1};
  EXPECT_FALSE(IsValidSid(bad));
  EXPECT_FALSE(EqualSid(a, bad));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SID), GetLastError());
  // Starts as a non-null value, so the check after the refused call proves that the output was
  // cleared.
  PSID none = reinterpret_cast<PSID>(1);
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_FALSE(AllocateAndInitializeSid(nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0, &none));
  for (PSID s : {a, b, c, d, e}) EXPECT_EQ(nullptr, FreeSid(s));
}

}  // namespace
