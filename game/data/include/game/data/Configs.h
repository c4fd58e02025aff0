#pragma once
// The eight configuration tables: levels, level groups, items (planes, bullet types, gold
// and plain items), plane and bullet skins, missions, and the two lottery pools. Each is
// read from "<Table>.bytes"; the records' fields are read in the order they are declared.
// Reach them through ConfigManager::Get<T>(); `T::ConfigData` is the record type.

#include <cstdint>
#include <string>
#include <vector>

#include "game/data/ConfigBase.h"

namespace ScriptProject::Config {

enum class ItemDefine : std::int32_t { none = 0, plane = 1, bullet = 2, gold = 3 };
enum class AchievementValueType : std::int32_t { none = 0, stackLevel = 1 };

struct LevelConfigData {
    static constexpr const char* kTableName = "LevelConfig";
    explicit LevelConfigData(Corvantis::IO::AESReader& reader);
    std::int32_t id = 0;
    std::string resname;  // resource path of the level's object template
};

struct LevelGroupConfigData {
    static constexpr const char* kTableName = "LevelGroupConfig";
    explicit LevelGroupConfigData(Corvantis::IO::AESReader& reader);
    std::int32_t id = 0;
    std::vector<std::int32_t> levels;  // LevelConfig ids; one is drawn each time the group is played
};

struct ItemConfigData {
    static constexpr const char* kTableName = "ItemConfig";
    explicit ItemConfigData(Corvantis::IO::AESReader& reader);
    std::int32_t id = 0;
    std::string name;        // the spawned plane's object name
    std::int32_t type = 0;   // ItemDefine
    std::string resname;     // object template of a plane or bullet
    std::string iconname;    // key in the item icon sprite list
    std::string context;     // property text of the skin cell
    std::int32_t value = 0;  // gold per unit of a gold item
};

// The four skin and lottery tables share one layout.
struct SkinConfigData {
    explicit SkinConfigData(Corvantis::IO::AESReader& reader);
    std::int32_t id = 0;
    std::int32_t itemid = 0;  // ItemConfig id of a plane or bullet
};

struct AchievementConfigData {
    static constexpr const char* kTableName = "AchievementConfig";
    explicit AchievementConfigData(Corvantis::IO::AESReader& reader);
    std::int32_t id = 0;
    std::int32_t type = 0;    // AchievementValueType
    std::int32_t value = 0;   // target of the counted value
    std::int32_t itemid = 0;  // ItemConfig id of the reward
    std::int32_t itemcount = 0;
    std::string context;  // mission text
};

// Names the record type of a skin-layout table, so each table keeps its own record type.
template <const char* Name>
struct NamedSkinData : SkinConfigData {
    static constexpr const char* kTableName = Name;
    using SkinConfigData::SkinConfigData;
};
inline constexpr char kPlaneSkinConfig[] = "PlaneSkinConfig";
inline constexpr char kBulletSkinConfig[] = "BulletSkinConfig";
inline constexpr char kLotteryPlaneConfig[] = "LotteryPlaneConfig";
inline constexpr char kLotteryBulletConfig[] = "LotteryBulletConfig";

class LevelConfig : public ConfigTable<LevelConfigData> {
public:
    static constexpr const char* kConfigfile = "LevelConfig.bytes";
    LevelConfig();
    explicit LevelConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

class LevelGroupConfig : public ConfigTable<LevelGroupConfigData> {
public:
    static constexpr const char* kConfigfile = "LevelGroupConfig.bytes";
    LevelGroupConfig();
    explicit LevelGroupConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

class ItemConfig : public ConfigTable<ItemConfigData> {
public:
    static constexpr const char* kConfigfile = "ItemConfig.bytes";
    ItemConfig();
    explicit ItemConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

class PlaneSkinConfig : public ConfigTable<NamedSkinData<kPlaneSkinConfig>> {
public:
    static constexpr const char* kConfigfile = "PlaneSkinConfig.bytes";
    PlaneSkinConfig();
    explicit PlaneSkinConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

class BulletSkinConfig : public ConfigTable<NamedSkinData<kBulletSkinConfig>> {
public:
    static constexpr const char* kConfigfile = "BulletSkinConfig.bytes";
    BulletSkinConfig();
    explicit BulletSkinConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

class AchievementConfig : public ConfigTable<AchievementConfigData> {
public:
    static constexpr const char* kConfigfile = "AchievementConfig.bytes";
    AchievementConfig();
    explicit AchievementConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

class LotteryPlaneConfig : public ConfigTable<NamedSkinData<kLotteryPlaneConfig>> {
public:
    static constexpr const char* kConfigfile = "LotteryPlaneConfig.bytes";
    LotteryPlaneConfig();
    explicit LotteryPlaneConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

class LotteryBulletConfig : public ConfigTable<NamedSkinData<kLotteryBulletConfig>> {
public:
    static constexpr const char* kConfigfile = "LotteryBulletConfig.bytes";
    LotteryBulletConfig();
    explicit LotteryBulletConfig(std::vector<std::uint8_t> bytes) { LoadFromBytes(std::move(bytes)); }
};

}  // namespace ScriptProject::Config
