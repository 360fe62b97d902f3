// How the process token decides on the Administrators group (security.cpp).
#pragma once

#include <string>
#include <vector>

namespace qelv::security {

// Root, or a member of the sudo, wheel or admin group.
bool IsAdministratorAccount(unsigned uid, const std::vector<std::string>& group_names);

}  // namespace qelv::security
