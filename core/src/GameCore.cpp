/*
 * Holds the data paths of a run and the way to its script manager. The constructor works out the
 * paths in steps: the roots, the data folder in them, then the resource, config and script folders
 * inside that. InitGameCore takes the factory from the world's slot, so SetScriptManagerFactory
 * must have run by then, and lets it build the script manager. CodeTool and the object getters go
 * through RequireScriptManager, which throws until that manager exists.
 */
#include <memory>

#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <engine/errors.h>
#include <engine/paths.h>
#include <engine/world.h>

namespace Corvantis {
namespace {

// The bridge installed in the current world (Install does for each runtime's): it outlives
// a core dropped within the world.
struct FactoryHolder {
    ScriptManagerFactory factory = nullptr;
};
ScriptManagerFactory& FactorySlot() { return Engine::World::Current().Own<FactoryHolder>().factory; }

std::string ReplaceDoubleSlashes(std::string path) {
    std::size_t at;
    while ((at = path.find("//")) != std::string::npos) {
        // Erasing one slash and searching again also shortens longer runs: "a///b" becomes "a//b",
        // then "a/b".
        path.erase(at, 1);
    }
    return path;
}

}  // namespace

GameCore::GameCore() { SetPath(); }

const std::string& GameCore::AppPersistentAssetsPath() { return Core().mPersistentRoot; }

std::string GameCore::AppStreamingAssetsPath() { return Engine::Paths::StreamingAssetsPath(); }

void GameCore::SetPath() {
    mPersistentRoot = ReplaceDoubleSlashes(Engine::Paths::PersistentDataPath() + "/");
    // Read from the member, because AppPersistentAssetsPath() would ask Core() for the core that
    // is still being constructed.
    const std::string& persistent = mPersistentRoot;
    std::string streaming = AppStreamingAssetsPath();
    mPersistentDataPath = CombinePath(persistent, DataPath);
    mStreamingAssetsDataPath = CombinePath(streaming, DataPath);
    mResourcesDataPath = DataPath;
    // Takes out the slashes wherever they stand, so "a/b/" would become "ab".
    std::erase(mResourcesDataPath, '/');
    mPersistentResDataPath = CombinePath(mPersistentDataPath, ResDataPath);
    mStreamingAssetsResDataPath = CombinePath(mStreamingAssetsDataPath, ResDataPath);
    mResourcesResDataPath = CombinePath(mResourcesDataPath, ResDataPath);
    mPersistentConfigDataPath = CombinePath(mPersistentDataPath, ConfigDataPath);
    mStreamingAssetsConfigDataPath = CombinePath(mStreamingAssetsDataPath, ConfigDataPath);
    mResourcesConfigDataPath = CombinePath(mResourcesDataPath, ConfigDataPath);
    mPersistentScriptDataPath = CombinePath(mPersistentDataPath, ScriptDataPath);
    mStreamingAssetsScriptDataPath = CombinePath(mStreamingAssetsDataPath, ScriptDataPath);
    mResourcesScriptDataPath = CombinePath(mResourcesDataPath, ScriptDataPath);
}

// Joins the parts with one slash at each seam: {"/a/", "/b/"} gives "/a/b", or "/a/b/" with
// endWithSlash. The first part keeps its leading slashes, so an absolute path stays absolute.
std::string GameCore::Combine(std::initializer_list<std::string> parts, bool endWithSlash) {
    std::string out;
    std::size_t index = 0;
    for (const std::string& part : parts) {
        std::string_view text = part;
        if (index > 0) {
            while (!text.empty() && text.front() == '/') {
                text.remove_prefix(1);
            }
        }
        while (!text.empty() && text.back() == '/') {
            text.remove_suffix(1);
        }
        out += text;
        if (endWithSlash || index + 1 < parts.size()) {
            out += '/';
        }
        ++index;
    }
    return out;
}

// des is a set of characters, not a prefix: with "ab", the source "abbac" loses four characters
// and leaves "c". A source made up of such characters alone gives an empty string, and a null des
// gives the source unchanged.
std::string GameCore::RemoveStartWithString(std::string_view source, const char* des) {
    if (!des) {
        return std::string(source);
    }
    std::string_view set(des);
    std::size_t start = source.find_first_not_of(set);
    return start == std::string_view::npos ? std::string() : std::string(source.substr(start));
}

std::string GameCore::RemoveEndWithString(std::string_view source, const char* des) {
    if (!des) {
        return std::string(source);
    }
    std::string_view set(des);
    // This is the index of the last character kept, hence the + 1 below: "a/b//" with "/" finds 2
    // and keeps 3 characters.
    std::size_t end = source.find_last_not_of(set);
    return end == std::string_view::npos ? std::string() : std::string(source.substr(0, end + 1));
}

void GameCore::SetScriptManagerFactory(ScriptManagerFactory factory) { FactorySlot() = factory; }

void GameCore::InitGameCore(UseScriptType scripttype, const std::string& filename) {
    GameCore& core = Core();
    if (core.mIsInited) {
        DLog::LogError("不允许重复初始化GameCore,请检查代码");
        return;
    }
    ScriptManagerFactory factory = FactorySlot();
    if (!factory) {
        DLog::LogError(
            "GameCore: no script bridge is installed in this program (Corvantis::Script::InstallScriptBridge)");
        return;
    }
    // The manager is stored before the script file loads, so RequireScriptManager already finds it
    // if code run by the load asks for it. mIsInited comes last: when the load throws,
    // InitGameCore can be called again and asks the factory anew.
    core.mScriptManager = factory(scripttype);
    core.mScriptManager->LoadScriptFile(filename);
    core.mIsInited = true;
}

ScriptManagerBase& GameCore::RequireScriptManager() {
    ScriptManagerBase* manager = Core().mScriptManager.get();
    if (!manager) {
        throw Engine::NullReferenceError(
            "Object reference not set to an instance of an object (InitGameCore has not run)");
    }
    return *manager;
}

CodeToolBase* GameCore::CodeTool() { return RequireScriptManager().CodeTool(); }

std::shared_ptr<Script::Object> GameCore::GetScriptObject(const std::string& classname,
                                                          const std::vector<Script::Value>& parmas) {
    (void)parmas;
    return RequireScriptManager().NewScriptObject(classname);
}

std::shared_ptr<Script::Object> GameCore::GetCSLEObjectParmasByType(IType* type, const Script::Value& obj,
                                                                    const std::vector<Script::Value>& parmas) {
    (void)parmas;
    return RequireScriptManager().NewScriptObject(type, obj);
}

}  // namespace Corvantis
