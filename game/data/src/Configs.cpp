/*
 * Turns the bytes of a table image into records and words the errors of a damaged one. The default
 * constructors pass their file name to LoadFile, which builds the records one after another from a
 * single reader. Nothing marks where a field starts, so the reads must keep the file's order: one
 * too many or too few shifts everything after it.
 */
#include "game/data/Configs.h"

#include <corvantis/core/DLog.h>
#include <corvantis/core/Text.h>
#include <engine/errors.h>

namespace ScriptProject::Config {

// The table's name goes only to the log; LoadFile has ThrowNamingTableFile add the file name to
// the thrown text.
void ThrowRepeatedId(const char* table, std::int32_t id) {
    std::string text = "An item with the same key has already been added. Key: " + Corvantis::ToText(id);
    DLog::LogError(std::string(table) + ": " + text);
    throw Engine::ArgumentError(text);
}

void ThrowNamingTableFile(const char* fileName) {
    std::string prefix = "the table file " + std::string(fileName) + " is damaged: ";
    try {
        // Needs an exception in flight; with none the program terminates. One that is not an
        // Engine::Error matches no handler below and leaves unchanged, without the file name.
        throw;
    } catch (const Engine::EndOfStreamError& e) {
        throw Engine::EndOfStreamError(prefix + e.what());
    } catch (const Engine::ArgumentError& e) {
        throw Engine::ArgumentError(prefix + e.what());
    } catch (const Engine::Error& e) {
        throw Engine::FormatError(prefix + e.what());
    }
}

LevelConfigData::LevelConfigData(Corvantis::IO::AESReader& reader) {
    id = reader.ReadInt32();
    resname = reader.ReadString();
}

LevelGroupConfigData::LevelGroupConfigData(Corvantis::IO::AESReader& reader) {
    id = reader.ReadInt32();
    // The values 3, 2, 10, 11 give id 3 with levels 10 and 11; a count of 0 or less leaves the
    // list empty.
    std::int32_t count = reader.ReadInt32();
    // No reserve from the count: a damaged count must fail at the end of the data, not
    // allocate first.
    for (std::int32_t i = 0; i < count; ++i) {
        levels.push_back(reader.ReadInt32());
    }
}

ItemConfigData::ItemConfigData(Corvantis::IO::AESReader& reader) {
    id = reader.ReadInt32();
    name = reader.ReadString();
    type = reader.ReadInt32();
    resname = reader.ReadString();
    iconname = reader.ReadString();
    context = reader.ReadString();
    value = reader.ReadInt32();
}

SkinConfigData::SkinConfigData(Corvantis::IO::AESReader& reader) {
    id = reader.ReadInt32();
    itemid = reader.ReadInt32();
}

AchievementConfigData::AchievementConfigData(Corvantis::IO::AESReader& reader) {
    id = reader.ReadInt32();
    type = reader.ReadInt32();
    value = reader.ReadInt32();
    itemid = reader.ReadInt32();
    itemcount = reader.ReadInt32();
    context = reader.ReadString();
}

LevelConfig::LevelConfig() { LoadFile(kConfigfile); }
LevelGroupConfig::LevelGroupConfig() { LoadFile(kConfigfile); }
ItemConfig::ItemConfig() { LoadFile(kConfigfile); }
PlaneSkinConfig::PlaneSkinConfig() { LoadFile(kConfigfile); }
BulletSkinConfig::BulletSkinConfig() { LoadFile(kConfigfile); }
AchievementConfig::AchievementConfig() { LoadFile(kConfigfile); }
LotteryPlaneConfig::LotteryPlaneConfig() { LoadFile(kConfigfile); }
LotteryBulletConfig::LotteryBulletConfig() { LoadFile(kConfigfile); }

}  // namespace ScriptProject::Config
