// The process token and SIDs. The token's groups are those of a Windows
// user's token (Everyone, Users, Authenticated Users), with Administrators
// when the account may administer the machine: root, or a member of the
// sudo, wheel or admin group.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/security_facts.h"
#include "platform/test_hooks.h"
#include "platform/win_kernel.h"
#include "platform/win_security.h"

namespace {

constexpr SID_IDENTIFIER_AUTHORITY kWorld = {SECURITY_WORLD_SID_AUTHORITY};
constexpr SID_IDENTIFIER_AUTHORITY kNt = {SECURITY_NT_AUTHORITY};
constexpr DWORD kGroupAttributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

// -1: the account decides; 0 or 1: a test's answer.
std::atomic<int> g_administrator_override{-1};

// A SID in parts. Its byte form has 8 fixed bytes (revision, count, six of authority) and 4 per
// sub-authority, so Administrators with two takes 16. WriteTo fills Bytes() bytes without a bound,
// so the caller sizes the block first.
struct SidValue {
  SID_IDENTIFIER_AUTHORITY authority;
  std::vector<DWORD> sub;
  size_t Bytes() const { return 8 + 4 * sub.size(); }
  void WriteTo(BYTE* out) const {
    out[0] = SID_REVISION;
    out[1] = static_cast<BYTE>(sub.size());
    std::memcpy(out + 2, authority.Value, 6);
    std::memcpy(out + 8, sub.data(), 4 * sub.size());
  }
};

// A token: its rights and its groups as they were when it was opened.
struct Token : qelv::handles::Object {
  DWORD access = 0;
  std::vector<SidValue> groups;
};

// Only the pseudo handle passes; any other handle value is refused, whatever it refers to.
bool IsCurrentProcess(HANDLE h) { return h == GetCurrentProcess(); }

// The reentrant lookups, so that tokens may be opened on any thread.
std::vector<char> LookupBuffer() {
  // The hint may be -1 or very large; then 16384 bytes serve as a start, and the callers grow the
  // buffer on ERANGE.
  const long hint = sysconf(_SC_GETGR_R_SIZE_MAX);
  return std::vector<char>(hint > 0 && hint < (1 << 20) ? static_cast<size_t>(hint) : 16384);
}

bool GroupByGid(gid_t gid, std::string* name) {
  std::vector<char> buf = LookupBuffer();
  for (int tries = 0; tries < 8; ++tries) {
    group gr{}, *found = nullptr;
    const int r = getgrgid_r(gid, &gr, buf.data(), buf.size(), &found);
    if (r == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (r != 0 || found == nullptr) return false;
    *name = gr.gr_name;
    return true;
  }
  return false;
}

// Whether user is listed as a member of the group in the group database.
bool ListedIn(const char* group_name, const std::string& user) {
  std::vector<char> buf = LookupBuffer();
  for (int tries = 0; tries < 8; ++tries) {
    group gr{}, *found = nullptr;
    const int r = getgrnam_r(group_name, &gr, buf.data(), buf.size(), &found);
    if (r == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (r != 0 || found == nullptr) return false;
    // gr_mem usually leaves out users who have this as their primary group; AccountGroupNames
    // covers those through getegid.
    for (char** m = gr.gr_mem; m != nullptr && *m != nullptr; ++m) {
      if (user == *m) return true;
    }
    return false;
  }
  return false;
}

// Empty when the uid has no entry or the lookup fails. The name is copied out because pw points
// into buf, which ends with the call.
std::string UserName(uid_t uid) {
  std::vector<char> buf(16384);
  for (int tries = 0; tries < 8; ++tries) {
    passwd pw{}, *found = nullptr;
    const int r = getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    if (r == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    return r == 0 && found != nullptr ? std::string(pw.pw_name) : std::string();
  }
  return std::string();
}

// Joins two sources: the groups the process runs with and the group database. The effective gid is
// added separately because getgroups need not include it. Names can repeat and gids without a name
// drop out, which makes no difference to a search for one name.
std::vector<std::string> AccountGroupNames() {
  std::vector<std::string> names;
  const std::string user = UserName(geteuid());
  std::vector<gid_t> gids(1, getegid());
  const int n = getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> more(static_cast<size_t>(n));
    const int got = getgroups(n, more.data());
    if (got > 0) gids.insert(gids.end(), more.begin(), more.begin() + got);
  }
  for (gid_t g : gids) {
    std::string name;
    if (GroupByGid(g, &name)) names.push_back(name);
  }
  // The group database's members too: a login not yet refreshed is in
  // the group all the same.
  for (const char* admin : {"sudo", "wheel", "admin"}) {
    if (!user.empty() && ListedIn(admin, user)) names.push_back(admin);
  }
  return names;
}

// Asked at each OpenProcessToken, so a changed override affects only tokens opened later.
bool ProcessIsAdministrator() {
  const int forced = g_administrator_override.load();
  if (forced >= 0) return forced == 1;
  return qelv::security::IsAdministratorAccount(geteuid(), AccountGroupNames());
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

namespace qelv {

namespace security {
bool IsAdministratorAccount(unsigned uid, const std::vector<std::string>& group_names) {
  if (uid == 0) return true;
  for (const std::string& g : group_names) {
    if (g == "sudo" || g == "wheel" || g == "admin") return true;
  }
  return false;
}
}  // namespace security

ScopedAdministrator::ScopedAdministrator(bool administrator) { g_administrator_override = administrator ? 1 : 0; }
ScopedAdministrator::~ScopedAdministrator() { g_administrator_override = -1; }

}  // namespace qelv

HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) {
  if (token == nullptr) return Fail(ERROR_NOACCESS);
  *token = nullptr;
  if (!IsCurrentProcess(process)) return Fail(ERROR_INVALID_HANDLE);
  auto t = std::make_unique<Token>();
  t->access = desired_access;
  t->groups.push_back({kWorld, {SECURITY_WORLD_RID}});
  // Membership is settled here and stored; later changes to the account do not reach this token.
  if (ProcessIsAdministrator()) t->groups.push_back({kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}});
  t->groups.push_back({kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}});
  t->groups.push_back({kNt, {SECURITY_AUTHENTICATED_USER_RID}});
  HANDLE h = qelv::handles::Add(std::move(t));
  if (h == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  *token = h;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD info_length,
                                PDWORD return_length) {
  Token* t = qelv::handles::Get<Token>(token);
  if (t == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (info_class != TokenGroups) return Fail(ERROR_INVALID_PARAMETER);
  if ((t->access & TOKEN_QUERY) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (return_length == nullptr) return Fail(ERROR_NOACCESS);
  // The record, then the SIDs its entries point at, in one block.
  const size_t head = offsetof(TOKEN_GROUPS, Groups) + t->groups.size() * sizeof(SID_AND_ATTRIBUTES);
  // With four groups and 8-byte pointers, head is 8 + 4 * 16 = 72 and the SIDs add 12 + 16 + 16 +
  // 12, so need comes to 128.
  size_t need = head;
  for (const SidValue& g : t->groups) need += g.Bytes();
  *return_length = static_cast<DWORD>(need);
  // The size is reported before this check, so a caller can ask with length 0 and a null info,
  // allocate, and call again. For the same reason info is tested for null only afterwards.
  if (info_length < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (info == nullptr) return Fail(ERROR_NOACCESS);
  BYTE* base = static_cast<BYTE*>(info);
  auto* groups = static_cast<TOKEN_GROUPS*>(info);
  groups->GroupCount = static_cast<DWORD>(t->groups.size());
  size_t at = head;
  for (size_t i = 0; i < t->groups.size(); ++i) {
    t->groups[i].WriteTo(base + at);
    SID_AND_ATTRIBUTES* entry = &groups->Groups[0] + i;
    // Points into the caller's own buffer: the SID lasts as long as that buffer, and a copy of the
    // block made elsewhere would still point back here.
    entry->Sid = base + at;
    entry->Attributes = kGroupAttributes;
    at += t->groups[i].Bytes();
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The block comes from malloc and belongs to the caller, who gives it back through FreeSid.
// Sub-authorities from position count on are ignored: a count of 2 uses sub0 and sub1 and gives 16
// bytes.
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1,
                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                     PSID* sid) {
  if (sid == nullptr) return Fail(ERROR_NOACCESS);
  *sid = nullptr;
  if (authority == nullptr || count > 8) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD all[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  SidValue v{*authority, std::vector<DWORD>(all, all + count)};
  BYTE* block = static_cast<BYTE*>(std::malloc(v.Bytes()));
  if (block == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  v.WriteTo(block);
  *sid = block;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Looks at the first two bytes only, so the caller must know that the sub-authorities counted in
// s[1] can be read. The last error is left alone.
BOOL WINAPI IsValidSid(PSID sid) {
  const BYTE* s = static_cast<const BYTE*>(sid);
  return s != nullptr && s[0] == SID_REVISION && s[1] <= SID_MAX_SUB_AUTHORITIES;
}

// FALSE has two meanings, told apart by the last error: ERROR_INVALID_SID for a malformed SID,
// ERROR_SUCCESS for two that differ.
BOOL WINAPI EqualSid(PSID sid1, PSID sid2) {
  if (!IsValidSid(sid1) || !IsValidSid(sid2)) return Fail(ERROR_INVALID_SID);
  const BYTE* a = static_cast<const BYTE*>(sid1);
  const BYTE* b = static_cast<const BYTE*>(sid2);
  SetLastError(ERROR_SUCCESS);
  // The counts are compared first, so memcmp does not run past the shorter SID.
  return a[1] == b[1] && std::memcmp(a, b, 8 + 4 * static_cast<size_t>(a[1])) == 0;
}

// Meant for blocks from AllocateAndInitializeSid; a SID from GetTokenInformation lies inside a
// larger buffer and must not come here. Null is accepted, as free does nothing with it.
PVOID WINAPI FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}
