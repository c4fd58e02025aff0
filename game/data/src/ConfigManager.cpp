#include "game/data/ConfigManager.h"
#include <engine/statics.h>

#include "game/data/Configs.h"

namespace {

std::unique_ptr<ConfigManager>& Slot() {
    static std::unique_ptr<ConfigManager> registry;
    return registry;
}

}  // namespace

ConfigManager::ConfigManager() { Init(); }

ConfigManager& ConfigManager::Instance() {
    auto& slot = Slot();
    if (!slot) {
        // Set only once every table is built: a failed build leaves no half registry.
        std::unique_ptr<ConfigManager> built(new ConfigManager());
        slot = std::move(built);
    }
    return *slot;
}

void ConfigManager::ResetForTests() { Slot().reset(); }

bool ConfigManager::Init() {
    using namespace ScriptProject::Config;
    AddConfig<LevelConfig>();
    AddConfig<LevelGroupConfig>();
    AddConfig<ItemConfig>();
    AddConfig<PlaneSkinConfig>();
    AddConfig<BulletSkinConfig>();
    AddConfig<AchievementConfig>();
    AddConfig<LotteryPlaneConfig>();
    AddConfig<LotteryBulletConfig>();
    return true;
}

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"ConfigManager", Engine::Statics::ResetRank::Data,
                                            &ConfigManager::ResetForTests};
}  // namespace
