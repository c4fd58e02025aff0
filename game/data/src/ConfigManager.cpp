#include "game/data/ConfigManager.h"

#include <memory>

#include <engine/world.h>

#include "game/data/Configs.h"

ConfigManager::ConfigManager() { Init(); }

// The current world owns the registry. It is kept only once every table is built: a
// failed build leaves no half registry. (The constructor is private to Instance().)
ConfigManager& ConfigManager::Instance() {
    return Engine::World::Current().Own<ConfigManager>(
        [] { return std::unique_ptr<ConfigManager>(new ConfigManager()); });  // NOLINT(cppcoreguidelines-owning-memory)
}

void ConfigManager::ResetForTests() { Engine::World::Current().DropOwned<ConfigManager>(); }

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
