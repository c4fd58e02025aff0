#include "game/packs/PackCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include <engine/files.h>
#include <engine/paths.h>

#include "game/data/Configs.h"

namespace Packs {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A level template is there when the pack carries its bundle (named in lower case), or
// the game ships it as a loose template or a bundle.
bool HasTemplate(const fs::path& pack, const std::string& resname) {
    const std::string bundle = Lower(resname) + ".bytes";
    std::error_code error;
    return fs::exists(pack / bundle, error) ||
           fs::exists(fs::path(Engine::Paths::ResourcesPath()) / (resname + ".json"), error) ||
           fs::exists(fs::path(Engine::Paths::StreamingAssetsPath()) / "Data/ResData" / bundle, error);
}

// Reads every table file the game knows with its own reader (a damaged one throws).
template <class Table>
void ReadWith(std::vector<std::uint8_t> bytes) {
    Table table(std::move(bytes));
}
using TableReader = void (*)(std::vector<std::uint8_t>);
const std::vector<std::pair<std::string, TableReader>>& TableReaders() {
    using namespace ScriptProject::Config;
    static const std::vector<std::pair<std::string, TableReader>> readers = {
        {LevelConfig::kConfigfile, &ReadWith<LevelConfig>},
        {LevelGroupConfig::kConfigfile, &ReadWith<LevelGroupConfig>},
        {ItemConfig::kConfigfile, &ReadWith<ItemConfig>},
        {PlaneSkinConfig::kConfigfile, &ReadWith<PlaneSkinConfig>},
        {BulletSkinConfig::kConfigfile, &ReadWith<BulletSkinConfig>},
        {AchievementConfig::kConfigfile, &ReadWith<AchievementConfig>},
        {LotteryPlaneConfig::kConfigfile, &ReadWith<LotteryPlaneConfig>},
        {LotteryBulletConfig::kConfigfile, &ReadWith<LotteryBulletConfig>},
    };
    return readers;
}

// The pack's table file of that name, else the game's, as bytes (none when neither reads).
std::optional<std::vector<std::uint8_t>> TableBytes(const fs::path& pack, const std::string& file) {
    std::error_code error;
    for (const fs::path& path :
         {pack / kPackTables / file, fs::path(Engine::Paths::ResourcesPath()) / "Data/ConfigData" / file}) {
        if (fs::exists(path, error)) {
            return Engine::Files::ReadAllBytes(path.string());
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckTables(const fs::path& pack) {
    using namespace ScriptProject::Config;
    const fs::path folder = pack / kPackTables;
    std::error_code error;
    if (!fs::exists(folder, error)) {
        return std::nullopt;
    }
    const std::string refused = "; nothing was installed";
    // Every file is a table the game reads, and reads whole.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string name = fs::relative(entry.path(), folder, error).generic_string();
        const auto& readers = TableReaders();
        auto reader = std::find_if(readers.begin(), readers.end(), [&name](const auto& r) { return r.first == name; });
        // The messages are built once, on the way out of the loop.
        if (reader == readers.end()) {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
            return "the pack carries " + name + ", which is no table the game reads" + refused;
        }
        try {
            reader->second(Engine::Files::ReadAllBytes(entry.path().string()));
        } catch (const std::exception& e) {
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
            return "the pack's " + name + " is damaged: " + e.what() + refused;
        }
    }
    try {
        // The levels in play (the pack's table, else the game's): each names a template there.
        std::optional<std::vector<std::uint8_t>> levelBytes = TableBytes(pack, LevelConfig::kConfigfile);
        LevelConfig levels(levelBytes ? std::move(*levelBytes) : std::vector<std::uint8_t>{0, 0, 0, 0});
        for (const auto* row : levels.Values()) {
            if (!HasTemplate(pack, row->resname)) {
                return "the pack's level " + std::to_string(row->id) + " names the template " + row->resname +
                       ", which neither the pack nor the game has" + refused;
            }
        }
        // And every level group names levels of that table.
        if (std::optional<std::vector<std::uint8_t>> groupBytes = TableBytes(pack, LevelGroupConfig::kConfigfile)) {
            LevelGroupConfig groups(std::move(*groupBytes));
            for (const auto* group : groups.Values()) {
                for (std::int32_t id : group->levels) {
                    if (!levels.Item(id)) {
                        return "the level group " + std::to_string(group->id) + " names level " + std::to_string(id) +
                               ", which no level table has" + refused;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        return std::string("the game's tables cannot be read: ") + e.what() + refused;
    }
    return std::nullopt;
}

}  // namespace Packs
