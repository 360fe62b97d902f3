// An emulated Windows identity for the scope: QELV_OS_VERSION set, and the
// identity and the registry built from it read afresh; on leaving, the
// variable restored and both read afresh again.
#pragma once

#include <string>

#include "platform/os_identity.h"
#include "platform/registry.h"
#include "support/scoped_env.h"

namespace qelv_test {

inline void ResetIdentity() {
  qelv::os_identity::ResetForTest();
  qelv::registry::ResetForTest();
}

class ScopedIdentity {
 public:
  explicit ScopedIdentity(const std::string& setting) : env_("QELV_OS_VERSION", setting) { ResetIdentity(); }

 private:
  struct Reset {
    ~Reset() { ResetIdentity(); }
  };
  Reset reset_;  // declared first: runs after the variable is restored
  ScopedEnv env_;
};

}  // namespace qelv_test
