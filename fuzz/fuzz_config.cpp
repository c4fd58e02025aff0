// The configuration tables, each built from any bytes. Damage may raise the library's
// errors; nothing may crash, hang or read outside the image.

#include <vector>

#include <engine/errors.h>
#include <engine/platform_log.h>

#include "game/data/Configs.h"

using namespace ScriptProject::Config;

namespace ScriptProject::Config {
// The fuzzers read images only, never files.
std::optional<std::vector<std::uint8_t>> LoadTableFile(const char*) { return std::nullopt; }
}  // namespace ScriptProject::Config

namespace {

template <class Table>
void Build(const std::vector<std::uint8_t>& bytes) {
    try {
        Table table(bytes);
        for (const auto* record : table.Values()) {
            if (table.Item(record->id) != record) {
                std::abort();
            }
        }
    } catch (const Engine::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        Engine::PlatformLog::SetEcho(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 8) {
        case 0: Build<LevelConfig>(bytes); break;
        case 1: Build<LevelGroupConfig>(bytes); break;
        case 2: Build<ItemConfig>(bytes); break;
        case 3: Build<PlaneSkinConfig>(bytes); break;
        case 4: Build<BulletSkinConfig>(bytes); break;
        case 5: Build<AchievementConfig>(bytes); break;
        case 6: Build<LotteryPlaneConfig>(bytes); break;
        case 7: Build<LotteryBulletConfig>(bytes); break;
    }
    return 0;
}
