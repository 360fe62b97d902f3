// Terminal-server clients and remote sessions, from the environment.
#include "sysutil/remote_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "support/scoped_env.h"

namespace {

using qelv_test::ScopedEnv;

// Compares the client's name with the computer's, and looks for an SSH connection, with the
// environment variables set for the length of a scope. The outcome depends on the environment at
// the time of the call, so the ScopedEnv objects must be alive when the function runs.
TEST(RemoteSession, ClientNameAgainstComputerName) {
  struct Case {
    const char* client;    // null: unset
    const char* computer;  // null: unset
    BOOL remote;
  };
  // Letter case and trailing blanks do not count, so "Desk  \t" equals "desk ". An unset or empty
  // client name means a local session.
  const Case cases[] = {
      {nullptr, "DESK", FALSE},     {"", "DESK", FALSE},      {"DESK", "DESK", FALSE}, {"desk", "DESK", FALSE},
      {"Desk  \t", "desk ", FALSE}, {"LAPTOP", "DESK", TRUE}, {"DESK2", "DESK", TRUE}, {"DESK", nullptr, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client ? c.client : "(unset)") + " / " + (c.computer ? c.computer : "(unset)"));
    ScopedEnv client("CLIENTNAME", c.client);
    ScopedEnv computer("COMPUTERNAME", c.computer);
    EXPECT_EQ(c.remote, IsRemoteClient());
  }
}

// Without COMPUTERNAME the computer is called by its host name.
TEST(RemoteSession, HostNameIsTheComputerName) {
  char host[256] = {0};
  // One byte is held back so that the zeroed array stays terminated even if the name is cut.
  ASSERT_EQ(0, gethostname(host, sizeof host - 1));
  std::string name(host);
  name = name.substr(0, name.find('.'));
  ScopedEnv computer("COMPUTERNAME", nullptr);
  ScopedEnv client("CLIENTNAME", name);
  EXPECT_EQ(FALSE, IsRemoteClient());
}

TEST(RemoteSession, LongNamesAreReadWhole) {
  const std::string base(300, 'N');
  ScopedEnv computer("COMPUTERNAME", base);
  ScopedEnv same("CLIENTNAME", base);
  EXPECT_EQ(FALSE, IsRemoteClient());
  ScopedEnv other("CLIENTNAME", base + "X");
  EXPECT_EQ(TRUE, IsRemoteClient());
}

TEST(RemoteSession, SshIsARemoteConnection) {
  {
    ScopedEnv ssh("SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22");
    EXPECT_NE(0, IsRemoteConnection());
  }
  // Unset explicitly, so the test also passes when it is itself run over SSH.
  ScopedEnv ssh("SSH_CONNECTION", nullptr);
  EXPECT_EQ(0, IsRemoteConnection());
}

}  // namespace
