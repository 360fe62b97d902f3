/*
 * Tells a remote session in two independent ways: by comparing two environment variables, and by
 * asking for a system metric.
 */
#include "sysutil/remote_session.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/cstring.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"

namespace {

constexpr DWORD kVariableChars = 256;

// The variable's value; empty when it is not set.
CString Variable(const char* name) {
  char buffer[kVariableChars] = {0};
  const DWORD length = GetEnvironmentVariableA(name, buffer, kVariableChars);
  if (length == 0) return CString();
  // On success the call returns the length without the NUL, so 255 characters still fit; for a
  // short buffer it returns the size needed, NUL included.
  if (length < kVariableChars) return CString(buffer);
  // Longer than the first try: read it at the size it needs.
  std::unique_ptr<char[]> whole(new (std::nothrow) char[length]);
  if (whole == nullptr) return CString();
  const DWORD again = GetEnvironmentVariableA(name, whole.get(), length);
  // The variable may have grown between the two calls; a value that no longer fits reads as empty.
  if (again == 0 || again >= length) return CString();
  return CString(whole.get());
}

}  // namespace

BOOL IsRemoteClient() {
  CString client = Variable("CLIENTNAME");
  if (client.IsEmpty()) return FALSE;
  CString computer = Variable("COMPUTERNAME");
  client.TrimRight();
  computer.TrimRight();
  client.MakeUpper();
  computer.MakeUpper();
  return std::strcmp(client, computer) != 0 ? TRUE : FALSE;
}

int IsRemoteConnection() { return GetSystemMetrics(SM_REMOTESESSION); }
