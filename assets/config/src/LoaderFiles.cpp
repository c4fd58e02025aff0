/*
 * Finds and reads configuration and script files, and builds bundle paths, preferring a copy in
 * the persistent folder over the one shipped with the application. File names carry the ".bytes"
 * suffix on disk, while built-in resources are asked for without it, so each lookup adjusts the
 * name for the place it tries. No state is kept between calls.
 */
#include <filesystem>

#include <corvantis/assets/LoaderFiles.h>
#include <corvantis/core/DLog.h>
#include <corvantis/core/GameCore.h>
#include <engine/files.h>
#include <engine/resources.h>

namespace Corvantis {
namespace {

bool EndsWithSuffix(const std::string& name) {
    std::string_view suffix = BundleSuffix::sSuffixName;
    // The length test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the suffix.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The platform's path join: a relative name goes under the folder, an absolute one
// stands alone.
std::string JoinPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::string BundleSuffix::CombineSuffixName(const std::string& assetsname) {
    return EndsWithSuffix(assetsname) ? assetsname : assetsname + sSuffixName;
}

std::string BundleSuffix::DeleteSuffixName(const std::string& assetsname) {
    if (!EndsWithSuffix(assetsname)) {
        return assetsname;
    }
    std::string_view suffix = sSuffixName;
    std::string name = assetsname;
    // The search resumes at the cut, so "a.bytes.b.bytes" becomes "a.b".
    for (std::size_t at = name.find(suffix); at != std::string::npos; at = name.find(suffix, at)) {
        name.erase(at, suffix.size());
    }
    return name;
}

std::optional<std::vector<std::uint8_t>> LoaderFiles::LoadConfigFile(const std::string& _filename) {
    std::string path = GameCore::PersistentConfigDataPath() + _filename;
    std::optional<std::vector<std::uint8_t>> bytes;
    // Existence alone decides: when the persistent file is there, the built-in copy is not tried,
    // whatever the read returns.
    if (Engine::Files::Exists(path)) {
        bytes = Engine::Files::ReadAllBytes(path);
    } else {
        bytes = Engine::Resources::LoadBytes(
            BundleSuffix::DeleteSuffixName(GameCore::ResourcesConfigDataPath() + _filename));
    }
    if (!bytes) {
        DLog::LogError("文件读取失败 name = " + _filename);
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> LoaderFiles::LoadScriptFile(const std::string& _filename) {
    // The parts are simply concatenated, so the folder path has to end with its own separator.
    std::string path = GameCore::PersistentScriptDataPath() + _filename;
    if (Engine::Files::Exists(path)) {
        return Engine::Files::ReadAllBytes(path);
    }
    return Engine::Resources::LoadBytes(
        BundleSuffix::DeleteSuffixName(GameCore::ResourcesScriptDataPath() + _filename));
}

std::string LoaderFiles::GetFullPath(const std::string& _filename) {
    // "level1" and "level1.bytes" give the same path, since the suffix is added only when absent.
    std::string name = BundleSuffix::CombineSuffixName(_filename);
    std::string persistent = JoinPath(GameCore::PersistentResDataPath(), name);
    if (Engine::Files::Exists(persistent)) {
        return persistent;
    }
    return JoinPath(GameCore::StreamingAssetsResDataPath(), name);
}

std::string LoaderFiles::GetResourcesDataPath(const std::string& _filename) {
    // Unlike GetFullPath, this leaves the suffix as given and does not check that the file exists.
    return JoinPath(GameCore::ResourcesResDataPath(), _filename);
}

}  // namespace Corvantis
