/*
 * Keeps the bought level of each upgrade in sLevels, prices the next one and turns levels into
 * bonuses and display text. Load fills the levels from the store and Buy raises one, then writes
 * them back and saves. Slots 1 to 3 match the numeric values of UpgradeKind, which also serve as
 * row ids.
 */
#include "game/data/Upgrades.h"

#include <algorithm>

#include <corvantis/core/Text.h>
#include <corvantis/io/DataBase.h>

#include "game/data/PlayerInfo.h"

using Corvantis::Data::DataBase;

namespace {

// Clamping keeps a kind outside the enum from indexing beyond slots 1 to 3.
int Index(UpgradeKind kind) { return std::clamp(static_cast<int>(kind), 1, 3); }

std::int32_t BasePrice(UpgradeKind kind) {
    switch (kind) {
        case UpgradeKind::firePower: return 100;
        case UpgradeKind::fireRate: return 120;
        case UpgradeKind::coinValue: return 80;
    }
    return 100;
}

}  // namespace

int Upgrades::Level(UpgradeKind kind) { return sLevels[Index(kind)]; }

std::optional<std::int32_t> Upgrades::Price(UpgradeKind kind) {
    const int next = Level(kind) + 1;
    if (next > kMaxLevel) {
        return std::nullopt;
    }
    // The price grows with the triangular numbers: with a base of 100, levels 1, 2 and 3 cost 100,
    // 300 and 600.
    return BasePrice(kind) * next * (next + 1) / 2;
}

bool Upgrades::Buy(UpgradeKind kind) {
    std::optional<std::int32_t> price = Price(kind);
    if (!price || PlayerInfo::gold < *price) {
        return false;
    }
    PlayerInfo::gold -= *price;
    ++sLevels[Index(kind)];
    // The new level must be in the store before the save is made.
    Write();
    PlayerInfo::Save();
    return true;
}

std::int32_t Upgrades::CoinBonus(std::int64_t earned) {
    if (earned <= 0) {
        return 0;
    }
    // The product is 64-bit and capped before narrowing; division drops the fraction, so 255
    // earned at 10 percent gives 25.
    return static_cast<std::int32_t>(std::min<std::int64_t>(earned * CoinPercent() / 100, INT32_MAX));
}

const char* Upgrades::Name(UpgradeKind kind) {
    switch (kind) {
        case UpgradeKind::firePower: return "FIRE POWER";
        case UpgradeKind::fireRate: return "FIRE RATE";
        case UpgradeKind::coinValue: return "COIN VALUE";
    }
    return "";
}

std::string Upgrades::Effect(UpgradeKind kind) {
    switch (kind) {
        case UpgradeKind::firePower: return "POWER +" + Corvantis::ToText(PowerBonus());
        case UpgradeKind::fireRate: return "SPEED +" + Corvantis::ToText(RateBonus());
        case UpgradeKind::coinValue: return "GOLD +" + Corvantis::ToText(CoinPercent()) + "%";
    }
    return "";
}

void Upgrades::Load() {
    // Upgrades without a row in the save stay at level 0 instead of keeping their previous level.
    ResetForTests();
    auto table = DataBase::Data().Get(tableName);
    if (!table) {
        return;  // a save from before upgrades: none bought
    }
    for (const auto& [key, row] : table->Rows()) {
        const int id = row->TryGetValue<std::int32_t>("id");
        // Rows with other ids are ignored, and a stored level outside 0 to kMaxLevel is pulled to
        // the nearest limit.
        if (id >= 1 && id <= 3) {
            sLevels[id] = std::clamp(row->TryGetValue<std::int32_t>("level"), 0, kMaxLevel);
        }
    }
}

void Upgrades::Write() {
    auto& table = *DataBase::Data().AddTable(tableName);
    for (UpgradeKind kind : kAll) {
        const std::int32_t id = static_cast<std::int32_t>(kind);
        if (Level(kind) == 0) {
            continue;
        }
        // The key is the text of the id, as CheckRows in ProfileCheck demands.
        auto& row = table.AddRow(Corvantis::ToText(id));
        row.SetValue("id", id);
        row.SetValue("level", static_cast<std::int32_t>(Level(kind)));
    }
}

void Upgrades::ResetForTests() { std::fill(std::begin(sLevels), std::end(sLevels), 0); }
