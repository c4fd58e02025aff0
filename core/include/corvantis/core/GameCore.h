#pragma once
// GameCore: the framework's core object. It fixes where data lives (persistent,
// streaming-assets and built-in resources roots, each with Data/, ResData/, ConfigData/
// and LogicDll/ folders) and the two path-joining rules every framework part uses.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvantis/core/CoreBase.h>
#include <corvantis/core/Text.h>

namespace Corvantis {

class CodeToolBase;
class IType;
namespace Script {
class Object;
class Value;
}  // namespace Script

// Where script classes come from.
enum class UseScriptType : int { UseScriptType_System = 1, UseScriptType_LS = 2, UseScriptType_Main = 3 };

// The script manager as the core sees it. The script library provides the manager and
// installs its factory in the current world (Corvantis::Script::InstallScriptBridge, which
// Corvantis::Install calls for each runtime), so the core does not depend on it.
class ScriptManagerBase : public CoreBase {
public:
    virtual CodeToolBase* CodeTool() = 0;
    virtual bool ProjectLoaded() const = 0;
    virtual void LoadScriptFile(const std::string& filename) = 0;
    // A new object of the class, made with no constructor arguments.
    virtual std::shared_ptr<Script::Object> NewScriptObject(const std::string& classname) = 0;
    // A new object of the type, made with the one constructor argument `arg`.
    virtual std::shared_ptr<Script::Object> NewScriptObject(IType* type, const Script::Value& arg) = 0;
    virtual void CallMethodByName(const std::string& name, const std::shared_ptr<Script::Object>& self,
                                  const std::vector<Script::Value>& params, Script::Value& result) = 0;
};
using ScriptManagerFactory = std::unique_ptr<ScriptManagerBase> (*)(UseScriptType);

class GameCore {
public:
    static constexpr const char* DataPath = "/Data/";
    static constexpr const char* ResDataPath = "/ResData/";
    static constexpr const char* ConfigDataPath = "/ConfigData/";
    static constexpr const char* ScriptDataPath = "/LogicDll/";

    static GameCore& Core();

    static const std::string& AppPersistentAssetsPath();
    static std::string AppStreamingAssetsPath();
    static const std::string& PersistentDataPath() { return Core().mPersistentDataPath; }
    static const std::string& StreamingAssetsDataPath() { return Core().mStreamingAssetsDataPath; }
    static const std::string& ResourcesDataPath() { return Core().mResourcesDataPath; }
    static const std::string& PersistentResDataPath() { return Core().mPersistentResDataPath; }
    static const std::string& StreamingAssetsResDataPath() { return Core().mStreamingAssetsResDataPath; }
    static const std::string& ResourcesResDataPath() { return Core().mResourcesResDataPath; }
    static const std::string& PersistentConfigDataPath() { return Core().mPersistentConfigDataPath; }
    static const std::string& StreamingAssetsConfigDataPath() { return Core().mStreamingAssetsConfigDataPath; }
    static const std::string& ResourcesConfigDataPath() { return Core().mResourcesConfigDataPath; }
    static const std::string& PersistentScriptDataPath() { return Core().mPersistentScriptDataPath; }
    static const std::string& StreamingAssetsScriptDataPath() { return Core().mStreamingAssetsScriptDataPath; }
    static const std::string& ResourcesScriptDataPath() { return Core().mResourcesScriptDataPath; }

    // Joins parts with one '/' between them and one after the last; the first part keeps
    // a leading '/'. CombinePath("a/", "/b/", "c") == "a/b/c/".
    template <class... Parts>
    static std::string CombinePath(const Parts&... parts) {
        return Combine({ToText(parts)...}, true);
    }
    // As CombinePath, without the '/' after the last part: CombineFilePath("a/", "/b/", "c") == "a/b/c".
    template <class... Parts>
    static std::string CombineFilePath(const Parts&... parts) {
        return Combine({ToText(parts)...}, false);
    }
    static std::string Combine(std::initializer_list<std::string> parts, bool endWithSlash);

    // `source` without leading (trailing) characters that occur in `des`; a null `des`
    // leaves it unchanged.
    static std::string RemoveStartWithString(std::string_view source, const char* des);
    static std::string RemoveEndWithString(std::string_view source, const char* des);

    // The current world owns the core (Engine::World::Own): a new world computes the paths
    // afresh. For tests that change the platform folders within one world: drops the core.
    static void ResetForTests();

    bool IsInited() const { return mIsInited; }

    // The script bridge. InitGameCore runs once: it creates the script manager for the
    // mode and lets it load `filename`; a second call logs an error and changes nothing.
    static void SetScriptManagerFactory(ScriptManagerFactory factory);
    static void InitGameCore(UseScriptType scripttype, const std::string& filename);
    // The script manager, or nullptr before InitGameCore.
    static ScriptManagerBase* ScriptManager() { return Core().mScriptManager.get(); }
    // These need InitGameCore to have run; before that they raise Engine::NullReferenceError.
    static CodeToolBase* CodeTool();
    // A new object of the named script class, made with no constructor arguments
    // (`parmas` is not passed on).
    static std::shared_ptr<Script::Object> GetScriptObject(const std::string& classname,
                                                           const std::vector<Script::Value>& parmas);
    // A new object of the script type, made with the single constructor argument `obj`.
    static std::shared_ptr<Script::Object> GetCSLEObjectParmasByType(IType* type, const Script::Value& obj,
                                                                     const std::vector<Script::Value>& parmas);
    template <class V = Script::Value>
    static V CallMethodByName(const std::string& name, const std::shared_ptr<Script::Object>& self,
                              const std::vector<V>& params) {
        V result;
        RequireScriptManager().CallMethodByName(name, self, params, result);
        return result;
    }

private:
    static ScriptManagerBase& RequireScriptManager();

    GameCore();
    void SetPath();

    bool mIsInited = false;
    std::string mPersistentRoot;
    std::string mPersistentDataPath;
    std::string mStreamingAssetsDataPath;
    std::string mResourcesDataPath;
    std::string mPersistentResDataPath;
    std::string mStreamingAssetsResDataPath;
    std::string mResourcesResDataPath;
    std::string mPersistentConfigDataPath;
    std::string mStreamingAssetsConfigDataPath;
    std::string mResourcesConfigDataPath;
    std::string mPersistentScriptDataPath;
    std::string mStreamingAssetsScriptDataPath;
    std::string mResourcesScriptDataPath;
    std::unique_ptr<ScriptManagerBase> mScriptManager;
};

}  // namespace Corvantis
