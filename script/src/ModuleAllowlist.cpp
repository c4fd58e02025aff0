#include <cstddef>

#include <corvantis/script/ModuleLoader.h>

#include "module_allowlist.h"

namespace Corvantis::Script {

namespace detail {
extern const char* const kBuiltModuleHashes[];
extern const std::size_t kBuiltModuleHashCount;

bool IsBuiltModuleHash(std::string_view hash) {
    for (std::size_t i = 0; i < kBuiltModuleHashCount; ++i) {
        if (hash == kBuiltModuleHashes[i]) {
            return true;
        }
    }
    return false;
}
}  // namespace detail

bool IsAllowedModule(std::span<const std::uint8_t> bytes) { return detail::IsBuiltModuleHash(Sha256Hex(bytes)); }

}  // namespace Corvantis::Script
