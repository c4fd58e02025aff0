#pragma once
// The file side of the loader: the ".bytes" suffix rule shared with the bundle loader,
// and where a named configuration or script file is looked for (the persistent folder
// first, then the built-in resources) and read whole.
//
// The bundle loader's classes take these as their own statics by deriving from them:
// `BaseBundle : BundleSuffix` and `LoaderManager : LoaderFiles`, so
// `LoaderManager::LoadConfigFile(...)` and `BaseBundle::CombineSuffixName(...)` read as
// the callers expect. Neither needs the loader object: the configuration tables are read
// before, and without, any bundle loading.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvantis {

struct BundleSuffix {
    static constexpr const char* sSuffixName = ".bytes";

    // The name with ".bytes" appended unless it already ends with it (exact case).
    static std::string CombineSuffixName(const std::string& assetsname);
    // When the name ends with ".bytes", the name with every ".bytes" removed; else as is.
    static std::string DeleteSuffixName(const std::string& assetsname);
};

struct LoaderFiles {
    // The persistent configuration folder's copy of _filename ("ItemConfig.bytes"), else
    // the built-in resource Data/ConfigData/<name without ".bytes">; nullopt (and the
    // error "文件读取失败 name = <_filename>" in the log) when neither exists. Nothing is
    // cached.
    static std::optional<std::vector<std::uint8_t>> LoadConfigFile(const std::string& _filename);
    // The same lookup in the script folders (Data/LogicDll/); nullopt without a message.
    static std::optional<std::vector<std::uint8_t>> LoadScriptFile(const std::string& _filename);
    // A bundle file's path: the persistent resource folder's copy if it exists, else the
    // streaming-assets resource folder's (whether or not it exists). An absolute name is
    // returned alone.
    static std::string GetFullPath(const std::string& _filename);
    // The built-in resources' resource folder joined with the name.
    static std::string GetResourcesDataPath(const std::string& _filename);
};

}  // namespace Corvantis
