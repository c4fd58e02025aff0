#pragma once
// The SHA-256 texts of the code modules this build made (written by the build, see
// script/cmake/WriteAllowlist.cmake), shared by every platform's module loader.

#include <string_view>

namespace Corvantis::Script::detail {

// Whether `hash` (lowercase hex SHA-256) is that of a module this build made.
bool IsBuiltModuleHash(std::string_view hash);

}  // namespace Corvantis::Script::detail
