#pragma once
// The checks an unpacked content pack passes before anything of it is installed.
#include <filesystem>
#include <optional>
#include <string>

namespace Packs {

// In a pack: its configuration tables, compiled as the game ships them.
constexpr const char* kPackTables = "ConfigData";

// The first reason the pack unpacked in `pack` cannot go in, or none (also for a pack
// without tables): every table file is one the game reads, and reads whole; every level
// row (the pack's table, else the game's) names a template the pack or the game has; every
// level group names levels of that table.
std::optional<std::string> CheckTables(const std::filesystem::path& pack);

}  // namespace Packs
