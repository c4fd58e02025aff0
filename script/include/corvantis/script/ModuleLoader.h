#pragma once
// Loading a code module from bytes: an ELF shared object, checked against the SHA-256 of
// the modules this build made before anything of it runs, written to an anonymous
// memory file (sealed against changes) and opened from there. Its one entry point
// registers its classes into a new module after an interface-version check. Modules are
// never unloaded; the same bytes loaded twice give the module of the first load.

#include <cstdint>
#include <span>
#include <string>

#include <corvantis/script/Module.h>

namespace Corvantis::Script {

// Whether this build loads modules from bytes at all (a build option).
bool CanLoadModulesFromBytes();
// The lowercase hex SHA-256 of the bytes.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// Whether the bytes are those of a module this build made.
bool IsAllowedModule(std::span<const std::uint8_t> bytes);
// Loads (or finds, for bytes loaded before) the module. Refusals and failures raise
// Engine::InvalidOperationError with the reason; refused bytes are never opened.
Module& LoadModuleFromBytes(std::span<const std::uint8_t> bytes);

}  // namespace Corvantis::Script
