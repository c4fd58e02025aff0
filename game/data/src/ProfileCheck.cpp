/*
 * Decides whether the contents of a save are ones the game could have written, and answers with
 * text: an empty string means no problem, anything else names the first fault found. Problem runs
 * the checks from coarse to fine: table names, then the version table, then the profile
 * attributes, then the row keys. Each helper reads the store without changing it, and Install
 * registers Problem as the content check of DataBase.
 */
#include "game/data/ProfileCheck.h"

#include <array>
#include <utility>

#include <corvantis/core/Text.h>
#include <corvantis/io/DataBase.h>

#include "game/data/PlayerInfo.h"
#include "game/data/Upgrades.h"

using Corvantis::Data::DataBase;
using Corvantis::Data::DataTable;
using Corvantis::Data::FieldType;

namespace ProfileCheck {
namespace {

// A table the game starts to write must be added here, or Problem rejects every save that holds
// it.
bool IsKnownTable(const std::string& name) {
    for (const char* known : {kVersionTable, PlayerInfo::infoTableName, PlayerInfo::planeSkinTableName,
                              PlayerInfo::bulletSkinTableName, PlayerInfo::achievementTableName, Upgrades::tableName}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// The profile attributes PlayerInfo::UpdateData writes, every one at every save.
constexpr std::array<std::pair<const char*, FieldType>, 9> kInfoAttributes{{
    {"LastSor", FieldType::Int32},
    {"gold", FieldType::Int32},
    {"nowAchievement", FieldType::Int32},
    {"nowPlane", FieldType::Int32},
    {"nowBullet", FieldType::Int32},
    {"maxSor", FieldType::Int32},
    {"winCount", FieldType::Int32},
    {"audioOn", FieldType::Boolean},
    {"vibrateOn", FieldType::Boolean},
}};

std::string CheckVersionTable(const DataTable& table) {
    if (table.RowCount() != 0) {
        return "the version table has rows";
    }
    const Corvantis::Data::DataField* version = table.Attribut().Find(kVersionKey);
    if (!version) {
        return "the version table holds no " + std::string(kVersionKey);
    }
    // Stays null when the value holds another type, so the test below covers both the declared
    // type and the held value before the dereference.
    const std::int32_t* value = std::get_if<std::int32_t>(&version->Value());
    if (version->ValueType() != FieldType::Int32 || !value) {
        return std::string(kVersionKey) + " is not an Int32";
    }
    if (*value < 1) {
        return std::string(kVersionKey) + " " + Corvantis::ToText(*value) + " is no version the game writes";
    }
    return {};
}

std::string CheckInfoTable(const DataTable& table) {
    for (const auto& [key, kind] : kInfoAttributes) {
        const Corvantis::Data::DataField* field = table.Attribut().Find(key);
        // The declared type and the value actually held must both match. Attributes outside the
        // list are not looked at.
        if (!field || field->ValueType() != kind || Corvantis::Data::KindOf(field->Value()) != kind) {
            return "the profile attribute " + std::string(key) + " is missing or of another kind";
        }
    }
    return {};
}

// Every profile row is keyed by the text of its Int32 "id" field.
std::string CheckRows(const DataTable& table) {
    for (const auto& [key, row] : table.Rows()) {
        const Corvantis::Data::DataValue* id = row ? row->Get("id") : nullptr;
        const std::int32_t* value = id ? std::get_if<std::int32_t>(id) : nullptr;
        // A null row or a missing or non-Int32 id leaves value null, and that test comes first, so
        // row is dereferenced only when it exists. Key "3" with id 3 passes; key "03" fails, as
        // the id's text is "3".
        if (!value || Corvantis::ToText(*value) != key || row->Key() != key) {
            return "the row " + key + " of " + table.TableName() + " does not carry its own id";
        }
    }
    return {};
}

}  // namespace

std::string Problem(const DataBase& store) {
    // A store without tables is a fresh profile, so it passes without a version table.
    if (store.Tables().empty()) {
        return {};
    }
    for (const auto& [name, table] : store.Tables()) {
        if (!IsKnownTable(name) || !table || table->TableName() != name) {
            return "the save holds a table the game does not write: " + name;
        }
    }
    if (std::string problem = VersionProblem(store); !problem.empty()) {
        return problem;
    }
    // A missing profile table is accepted; one that is present must be complete.
    if (auto info = store.Get(PlayerInfo::infoTableName)) {
        if (std::string problem = CheckInfoTable(*info); !problem.empty()) {
            return problem;
        }
    }
    // The version table is left out because CheckVersionTable already requires it to have no rows.
    for (const char* name : {PlayerInfo::infoTableName, PlayerInfo::planeSkinTableName, PlayerInfo::bulletSkinTableName,
                             PlayerInfo::achievementTableName, Upgrades::tableName}) {
        if (auto table = store.Get(name)) {
            if (std::string problem = CheckRows(*table); !problem.empty()) {
                return problem;
            }
        }
    }
    return {};
}

// Unlike Problem, this reports an empty store as a problem, since it has no version table.
std::string VersionProblem(const DataBase& store) {
    auto version = store.Get(kVersionTable);
    return version ? CheckVersionTable(*version) : "the save holds profile tables but no version table";
}

void Install() { DataBase::SetContentCheck(&Problem); }

}  // namespace ProfileCheck
