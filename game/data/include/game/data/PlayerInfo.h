#pragma once
// The player: the state of the run under way and the profile kept between runs (gold,
// scores, chosen and owned skins, counted items, missions, switches). A static holder:
// the game reads and writes the fields directly and changes the maps only through the
// operations below. The profile is mirrored into four tables of the data store and reaches
// the save file only through Save().

#include <cstdint>
#include <map>

#include <engine/statics.h>

#include "game/data/Configs.h"

// One counted item.
class ItemObject {
public:
    ItemObject() = default;
    ItemObject(std::int32_t _id, std::int32_t _count) : id(_id), Count(_count) {}

    // Lowers Count by n, but by no more than Count.
    void Use(std::int32_t n);
    ItemObject& operator+(std::int32_t n);
    ItemObject& operator-(std::int32_t n);
    ItemObject& operator++();

    std::int32_t id = 0;
    std::int32_t Count = 0;
};

// One mission recorded as finished.
struct AchievementData {
    std::int32_t id = 0;
    bool isGot = false;  // its reward has been claimed
};

class PlayerInfo {
public:
    static constexpr const char* infoTableName = "playerInfo";
    static constexpr const char* planeSkinTableName = "playerPlaneSkin";
    static constexpr const char* bulletSkinTableName = "playerBulletSkin";
    static constexpr const char* achievementTableName = "playerAchievement";

    // Run state (not saved).
    static inline std::int32_t curLevel = 1;
    static inline std::int32_t curLine = 1;
    static inline std::int32_t curLevelGroupId = 0;
    static inline std::int32_t curSor = 0;
    static inline std::int32_t curGoldRev = 0;
    static inline std::int32_t curFreeRev = 0;
    static inline float curReLifeAttackPart = 0;
    static inline float curStackAttackPart = 0;

    // Profile (saved).
    static inline std::int32_t gold = 0;
    static inline std::int32_t LastSor = 0;
    static inline std::int32_t nowAchievement = 1;
    static inline std::int32_t nowPlane = 1;
    static inline std::int32_t nowBullet = 2;
    static inline std::int32_t maxSor = 0;
    static inline std::int32_t winCount = 0;
    static inline bool audioOn = true;
    static inline bool vibrateOn = true;

    static const std::map<std::int32_t, ItemObject>& ItemList() { return sItemList; }
    static const std::map<std::int32_t, std::int32_t>& PlaneSkinList() { return sPlaneSkinList; }
    static const std::map<std::int32_t, std::int32_t>& BulletSkinList() { return sBulletSkinList; }
    static const std::map<std::int32_t, AchievementData>& AchievementList() { return sAchievementList; }

    // Fills the profile from the store (once, at start-up); every player owns plane 1
    // and bullet 2 afterwards.
    static void Load();
    // Writes the nine profile attributes into "playerInfo".
    static void UpdateData();
    // UpdateData, then the store's Save (the whole save file).
    static void Save();
    // Resets the run state.
    static void RestNoSaveData();

    // Grants an item according to its kind (ItemConfig); an unknown id does nothing.
    static void AddItem(std::int32_t id, std::int32_t count);
    static void AddItemList(std::int32_t id, std::int32_t count);
    static void AddPlaneSkin(std::int32_t id);
    static void AddBulletSkin(std::int32_t id);
    // Records a mission as finished, or returns its existing record.
    static AchievementData& AddAchievement(std::int32_t id);
    static void SetGotAch(std::int32_t id);
    // Records the current mission if it is finished.
    static void ChoseAchievement();
    static bool IsFinishedAchievement(std::int32_t id);
    static bool IsCanGetAchItem();
    // The mission's progress: winCount for stackLevel, -1 for any other kind.
    static std::int32_t GetAchIevValueByData(const ScriptProject::Config::AchievementConfigData& data);

    // Every field and map back to the values of a process that has not loaded (tests).
    static void ResetForTests();
    // Registered with the one list of process-wide resets, wherever this holder is used.
    static inline const Engine::Statics::ResetHook sResetHook{"PlayerInfo", Engine::Statics::ResetRank::Data,
                                                              &PlayerInfo::ResetForTests};

private:
    static inline std::map<std::int32_t, ItemObject> sItemList;
    static inline std::map<std::int32_t, std::int32_t> sPlaneSkinList;
    static inline std::map<std::int32_t, std::int32_t> sBulletSkinList;
    static inline std::map<std::int32_t, AchievementData> sAchievementList;
};
