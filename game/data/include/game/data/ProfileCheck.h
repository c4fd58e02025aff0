#pragma once
// What a save file written by this game holds, as the data store's content check: the
// version table ("VersionTable", no rows, an Int32 "DataVersion" of at least 1) beside
// the four profile tables and the upgrades' table and nothing else, the profile attributes of "playerInfo" of
// their kinds, and rows keyed by their own ids. A store that reads whole but breaks one
// of these was damaged where no count or length shows it (a bit flipped in a name or a
// value); it is treated like any other damaged save instead of as a reason to start the
// profile afresh.

#include <string>

namespace Corvantis::Data {
class DataBase;
}

namespace ProfileCheck {

inline constexpr const char* kVersionTable = "VersionTable";
inline constexpr const char* kVersionKey = "DataVersion";

// The first reason the store is not one the game writes, or an empty text.
std::string Problem(const Corvantis::Data::DataBase& store);

// The reason the version table is missing or not one the game writes, or an empty text.
std::string VersionProblem(const Corvantis::Data::DataBase& store);

// Makes Problem the data store's content check (before the store is first used).
void Install();

}  // namespace ProfileCheck
