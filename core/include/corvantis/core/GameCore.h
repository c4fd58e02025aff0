#pragma once
// GameCore: the framework's core object. It fixes where data lives (persistent,
// streaming-assets and built-in resources roots, each with Data/, ResData/, ConfigData/
// and LogicDll/ folders) and the two path-joining rules every framework part uses.

#include <initializer_list>
#include <string>
#include <string_view>

#include <corvantis/core/Text.h>

namespace Corvantis {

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

    // For tests: recompute the paths after the platform folders changed.
    static void ResetForTests();

    bool IsInited() const { return mIsInited; }

private:
    GameCore();
    void SetPath();

    bool mIsInited = false;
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
};

}  // namespace Corvantis
