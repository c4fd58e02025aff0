/*
 * Keeps the player's fields and maps in step with the tables of the data store. Adding an item or
 * skin, or recording or claiming a mission, writes its row at once, while gold and the other plain
 * fields reach the store only when UpdateData copies them. Load has to run before the first Save,
 * or the starting values would replace the stored attributes. A mission is recorded by
 * ChoseAchievement, is then reported claimable by IsCanGetAchItem, and is closed by SetGotAch.
 */
#include "game/data/PlayerInfo.h"

#include <algorithm>
#include <limits>

#include <corvantis/core/Text.h>
#include <corvantis/io/DataBase.h>

#include "game/data/ConfigManager.h"

using Corvantis::Data::DataBase;
using Corvantis::Data::DataTable;
using Corvantis::Data::DataValue;
using namespace ScriptProject::Config;

namespace {

// Gold and stacks are 32-bit in the save file; sums saturate instead of wrapping.
std::int32_t SaturatedAdd(std::int32_t a, std::int64_t b) {
    // Widened before adding, so 2147483000 + 1000 gives 2147484000 and is then cut to 2147483647.
    std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::string RowKey(std::int32_t id) { return Corvantis::ToText(id); }

// Called for every write, so it counts on AddTable handing back the table already there under that
// name.
DataTable& Table(const char* name) { return *DataBase::Data().AddTable(name); }

}  // namespace

// --- ItemObject ------------------------------------------------------------------------

void ItemObject::Use(std::int32_t n) { Count -= std::min(n, Count); }

// Changes the object itself, unlike the usual +; AddItemList relies on that.
ItemObject& ItemObject::operator+(std::int32_t n) {
    Count = SaturatedAdd(Count, n);
    return *this;
}

ItemObject& ItemObject::operator-(std::int32_t n) {
    // Negated in 64 bits because the lowest 32-bit value has no 32-bit opposite. Unlike Use, this
    // can go below zero: 2 less 5 leaves -3.
    Count = SaturatedAdd(Count, -static_cast<std::int64_t>(n));
    return *this;
}

ItemObject& ItemObject::operator++() { return *this + 1; }

// --- PlayerInfo ------------------------------------------------------------------------

void PlayerInfo::Load() {
    DataBase& store = DataBase::Data();
    // Without this table the fields keep the values they already have.
    if (auto info = store.Get(infoTableName)) {
        gold = info->TryGetAttribute<std::int32_t>("gold");
        LastSor = info->TryGetAttribute<std::int32_t>("LastSor");
        nowAchievement = info->TryGetAttribute<std::int32_t>("nowAchievement");
        nowPlane = info->TryGetAttribute<std::int32_t>("nowPlane", 1);
        nowBullet = info->TryGetAttribute<std::int32_t>("nowBullet", 2);
        maxSor = info->TryGetAttribute<std::int32_t>("maxSor");
        winCount = info->TryGetAttribute<std::int32_t>("winCount");
        audioOn = info->TryGetAttribute<bool>("audioOn");
        vibrateOn = info->TryGetAttribute<bool>("vibrateOn");
        for (const auto& [key, row] : info->Rows()) {
            std::int32_t id = row->TryGetValue<std::int32_t>("id");
            // Set directly, because AddItemList would write rows into the table being walked. If
            // two rows carry the same id, the later one read wins.
            sItemList[id] = ItemObject(id, row->TryGetValue<std::int32_t>("count"));
        }
    }
    // Copies of the rows' ids first: AddPlaneSkin writes into the table being read.
    auto ids = [&](const char* table) {
        std::vector<std::int32_t> found;
        if (auto t = store.Get(table)) {
            for (const auto& [key, row] : t->Rows()) {
                found.push_back(row->TryGetValue<std::int32_t>("id"));
            }
        }
        return found;
    };
    for (std::int32_t id : ids(planeSkinTableName)) {
        AddPlaneSkin(id);
    }
    for (std::int32_t id : ids(bulletSkinTableName)) {
        AddBulletSkin(id);
    }
    // Restored missions start unclaimed, but their rows keep the stored flag: writing it
    // back as false would make every start change the save and lose the claim on disk.
    for (std::int32_t id : ids(achievementTableName)) {
        sAchievementList.try_emplace(id, AchievementData{id, false});
    }
    // Comes after the stored skins are read, so both a new profile and one lacking the starting
    // skins get them. The added rows reach the file with the next Save.
    if (!sPlaneSkinList.contains(1)) {
        AddPlaneSkin(1);
    }
    if (!sBulletSkinList.contains(2)) {
        AddBulletSkin(2);
    }
}

void PlayerInfo::UpdateData() {
    DataTable& info = Table(infoTableName);
    auto& attributes = info.Attribut();
    // The names must match those read in Load, or a value would not come back at the next start.
    attributes.SetValue("LastSor", LastSor);
    attributes.SetValue("gold", gold);
    attributes.SetValue("nowAchievement", nowAchievement);
    attributes.SetValue("nowPlane", nowPlane);
    attributes.SetValue("nowBullet", nowBullet);
    attributes.SetValue("maxSor", maxSor);
    attributes.SetValue("winCount", winCount);
    attributes.SetValue("audioOn", audioOn);
    attributes.SetValue("vibrateOn", vibrateOn);
}

void PlayerInfo::Save() {
    // First, so that the file gets the current gold, scores and switches rather than those of the
    // last copy.
    UpdateData();
    DataBase::Data().Save();
}

void PlayerInfo::RestNoSaveData() {
    curLevel = 1;
    curLine = 1;
    curLevelGroupId = 0;
    curSor = 0;
    curGoldRev = 0;
    curFreeRev = 0;
    curReLifeAttackPart = 0;
    curStackAttackPart = 0;
}

void PlayerInfo::AddItem(std::int32_t id, std::int32_t count) {
    const ItemConfig* items = ConfigManager::Get<ItemConfig>();
    const ItemConfigData* item = items ? items->Item(id) : nullptr;
    if (!item) {
        return;
    }
    // A type outside the four kinds matches no case and grants nothing.
    switch (static_cast<ItemDefine>(item->type)) {
        case ItemDefine::none: AddItemList(id, count); break;
        case ItemDefine::plane:
            AddItemList(id, count);
            // A second copy of an owned plane still raises the item count; the skin call then
            // returns early.
            AddPlaneSkin(id);
            break;
        case ItemDefine::bullet:
            AddItemList(id, count);
            AddBulletSkin(id);
            break;
        // Multiplied in 64 bits: 50000 units worth 50000 each make 2500000000, too much for 32
        // bits, and the sum stops at the 32-bit maximum. No item row is written.
        case ItemDefine::gold: gold = SaturatedAdd(gold, static_cast<std::int64_t>(count) * item->value); break;
    }
}

void PlayerInfo::AddItemList(std::int32_t id, std::int32_t count) {
    // Inserts an empty stack only when the id is new; an existing stack keeps its count.
    auto it = sItemList.try_emplace(id, id, 0).first;
    // This statement alone changes the stack: 3 held and 2 added leave 5, and the row below stores
    // that total, not the 2.
    it->second + count;
    DataTable& info = Table(infoTableName);
    auto& row = info.AddRow(RowKey(id));
    row.SetValue("id", it->second.id);
    row.SetValue("count", it->second.Count);
}

void PlayerInfo::AddPlaneSkin(std::int32_t id) {
    // The insertion doubles as the ownership test, so a skin already owned writes no row.
    if (!sPlaneSkinList.emplace(id, id).second) {
        return;
    }
    Table(planeSkinTableName).AddRow(RowKey(id)).SetValue("id", id);
}

void PlayerInfo::AddBulletSkin(std::int32_t id) {
    if (!sBulletSkinList.emplace(id, id).second) {
        return;
    }
    Table(bulletSkinTableName).AddRow(RowKey(id)).SetValue("id", id);
}

AchievementData& PlayerInfo::AddAchievement(std::int32_t id) {
    // The returned reference stays valid while other missions are added, since map entries do not
    // move; clearing the map ends it.
    auto [it, added] = sAchievementList.try_emplace(id, AchievementData{id, false});
    if (added) {
        auto& row = Table(achievementTableName).AddRow(RowKey(id));
        row.SetValue("id", id);
        row.SetValue("isGot", false);
    }
    return it->second;
}

void PlayerInfo::SetGotAch(std::int32_t id) {
    auto it = sAchievementList.find(id);
    // A mission has to be recorded before it can be claimed; otherwise neither the map nor the
    // store changes.
    if (it == sAchievementList.end()) {
        return;
    }
    it->second.isGot = true;
    auto& row = Table(achievementTableName).AddRow(RowKey(id));
    row.SetValue("id", id);
    row.SetValue("isGot", true);
}

std::int32_t PlayerInfo::GetAchIevValueByData(const AchievementConfigData& data) {
    return static_cast<AchievementValueType>(data.type) == AchievementValueType::stackLevel ? winCount : -1;
}

bool PlayerInfo::IsFinishedAchievement(std::int32_t id) {
    // A recorded mission stays finished even if its table entry is gone or its target has been
    // raised.
    if (sAchievementList.contains(id)) {
        return true;
    }
    const AchievementConfig* missions = ConfigManager::Get<AchievementConfig>();
    const AchievementConfigData* mission = missions ? missions->Item(id) : nullptr;
    if (!mission) {
        return false;
    }
    // Reaching the target is enough: 5 wins finish a target of 5. Other kinds yield -1, which
    // falls short of any target of 0 or more.
    return GetAchIevValueByData(*mission) >= mission->value;
}

void PlayerInfo::ChoseAchievement() {
    // Can be called repeatedly, since an existing record is returned untouched. The current
    // mission's id is not advanced here.
    if (IsFinishedAchievement(nowAchievement)) {
        AddAchievement(nowAchievement);
    }
}

bool PlayerInfo::IsCanGetAchItem() {
    // Looks only at recorded missions, so one that has just met its target does not count until
    // ChoseAchievement has run.
    auto it = sAchievementList.find(nowAchievement);
    return it != sAchievementList.end() && !it->second.isGot;
}

void PlayerInfo::ResetForTests() {
    RestNoSaveData();
    // These repeat the initial values in the class, so a changed default or a new field must be
    // entered here too. The store's tables are left alone.
    gold = 0;
    LastSor = 0;
    nowAchievement = 1;
    nowPlane = 1;
    nowBullet = 2;
    maxSor = 0;
    winCount = 0;
    audioOn = true;
    vibrateOn = true;
    sItemList.clear();
    sPlaneSkinList.clear();
    sBulletSkinList.clear();
    sAchievementList.clear();
}
