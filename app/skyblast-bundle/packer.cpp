/*
 * Turns a layout and a content folder into bundle files plus a manifest bundle, and prints the
 * contents of one bundle. Packing goes in two passes: the first reads every layout entry into a
 * plan with normalised names, and the second resolves, reads and writes the assets. Between them
 * the manifest text is built and checked, so a bad dependency graph stops the run before any file
 * is made. Problems found along the way are thrown with a one-line reason, which the caller is
 * expected to print.
 */
#include "packer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include <corvantis/assets/LoaderManager.h>
#include <engine/bundle.h>
#include <engine/files.h>

#include <nlohmann/json.hpp>

namespace BundlePacker {
namespace {

namespace fs = std::filesystem;

// Being noreturn lets Resolve end in a refusal without a return value after it.
[[noreturn]] void Refuse(const std::string& why) { throw std::runtime_error(why); }

// A name as given: not empty, relative, no "..", no NUL or backslash.
void CheckName(const std::string& what, const std::string& name) {
    if (name.empty()) {
        Refuse(what + " has an empty name");
    }
    if (name.front() == '/') {
        Refuse(what + " '" + name + "' is an absolute name");
    }
    // The check sees the lower-cased form, since that is what bundles and entries are named by.
    std::string lower = Engine::ToLowerAscii(name);
    if (!Engine::IsValidBundleName(lower)) {
        Refuse(what + " '" + name + "' is not a valid name (relative, no '..', '.' or empty parts)");
    }
}

// The scene flag matters for .json alone: a main asset with another extension keeps its ordinary
// kind.
Engine::AssetKind KindOf(const fs::path& file, bool scene) {
    std::string ext = Engine::ToLowerAscii(file.extension().string());
    if (ext == ".json") {
        return scene ? Engine::AssetKind::Scene : Engine::AssetKind::Template;
    }
    if (ext == ".png") {
        return Engine::AssetKind::Image;
    }
    if (ext == ".wav" || ext == ".ogg") {
        return Engine::AssetKind::Sound;
    }
    return Engine::AssetKind::Bytes;
}

// Resource path (relative to the content folder, extension dropped) -> file.
std::vector<std::pair<std::string, fs::path>> Resolve(const fs::path& root, const std::string& asset) {
    CheckName("The asset", asset);
    fs::path base = root / asset;
    std::vector<std::pair<std::string, fs::path>> out;
    // Only the last extension goes, so Art/Game/Block.png becomes "art/game/block". Files that
    // differ just in extension or letter case therefore get one name, which Pack refuses as a
    // duplicate.
    auto nameOf = [&](const fs::path& file) {
        fs::path rel = fs::relative(file, root);
        rel.replace_extension();
        return Engine::ToLowerAscii(rel.generic_string());
    };
    // Folders are tried first: with both a Sounds folder and a Sounds.json, "Sounds" means the
    // folder. An empty folder gives an empty list, not a refusal.
    if (fs::is_directory(base)) {
        std::vector<fs::path> files;
        for (const auto& item : fs::recursive_directory_iterator(base)) {
            if (item.is_regular_file()) {
                files.push_back(item.path());
            }
        }
        // Directory iteration has no fixed order; sorting makes entries go into the bundle in the
        // same order on each run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            out.emplace_back(nameOf(file), file);
        }
        return out;
    }
    // The order is a priority and the first hit wins, so block.json hides block.png. The empty
    // extension comes last and accepts a name written out in full, which is how a file with an
    // extension outside this list can be named.
    for (const char* ext : {".json", ".png", ".wav", ".ogg", ".txt", ".bytes", ".csv", ""}) {
        fs::path file = base;
        file += ext;
        if (fs::is_regular_file(file)) {
            out.emplace_back(nameOf(file), file);
            return out;
        }
    }
    Refuse("no content at '" + asset + "'");
}

// Reads an optional list of names. A missing key counts as an empty list, but a key that is
// present with any other type, null included, is refused.
std::vector<std::string> Strings(const nlohmann::json& item, const char* key, const std::string& bundle) {
    std::vector<std::string> out;
    if (!item.contains(key)) {
        return out;
    }
    if (!item[key].is_array()) {
        Refuse("the " + std::string(key) + " of '" + bundle + "' are not a list");
    }
    for (const auto& value : item[key]) {
        if (!value.is_string()) {
            Refuse("the " + std::string(key) + " of '" + bundle + "' hold something other than names");
        }
        out.push_back(value.get<std::string>());
    }
    return out;
}

}  // namespace

std::vector<PackedBundle> Pack(const std::string& contentDir, const std::string& layoutFile,
                               const std::string& outDir) {
    if (!fs::is_directory(contentDir)) {
        Refuse("no content folder '" + contentDir + "'");
    }
    if (!Engine::Files::Exists(layoutFile)) {
        Refuse("no layout file '" + layoutFile + "'");
    }
    // With exceptions turned off, a syntax error yields a discarded value, which the next test
    // must look for.
    nlohmann::json layout = nlohmann::json::parse(Engine::Files::ReadAllText(layoutFile), nullptr, false);
    if (layout.is_discarded() || !layout.is_object() || !layout.contains("bundles") || !layout["bundles"].is_array()) {
        Refuse("the layout '" + layoutFile + "' is not a JSON object with a \"bundles\" list");
    }
    // One layout entry held between the two passes. The dependencies are already normalised here,
    // while main and the assets are still as written in the layout.
    struct Planned {
        PackedBundle out;
        std::string main;
        bool scene = false;
        std::vector<std::string> assets;
        std::vector<std::string> deps;
    };
    std::vector<Planned> planned;
    std::set<std::string> names;
    for (const auto& item : layout["bundles"]) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
            Refuse("a bundle of the layout has no name");
        }
        std::string given = item["name"].get<std::string>();
        CheckName("The bundle", given);
        Planned plan;
        plan.out.name = Corvantis::BundleSuffix::DeleteSuffixName(Engine::ToLowerAscii(given));
        // Checked a second time because removing the suffix can change the name that was checked
        // above.
        CheckName("The bundle", plan.out.name);
        // Compared after normalising, so "Prefabs" and "prefabs" count as the same bundle.
        if (!names.insert(plan.out.name).second) {
            Refuse("the bundle '" + plan.out.name + "' is listed twice");
        }
        plan.out.external = item.value("external", false);
        plan.scene = item.value("scene", false);
        plan.main = item.contains("main") && item["main"].is_string() ? item["main"].get<std::string>() : "";
        plan.assets = Strings(item, "assets", given);
        for (const std::string& dep : Strings(item, "dependencies", given)) {
            CheckName("A dependency of '" + plan.out.name + "'", dep);
            std::string name = Corvantis::BundleSuffix::DeleteSuffixName(Engine::ToLowerAscii(dep));
            if (name == plan.out.name) {
                Refuse("the bundle '" + plan.out.name + "' depends on itself");
            }
            plan.deps.push_back(name);
        }
        planned.push_back(std::move(plan));
    }
    // The manifest first: its check refuses unknown dependencies and cycles before
    // anything is written.
    nlohmann::json manifestJson = {{"bundles", nlohmann::json::array()}};
    for (const Planned& plan : planned) {
        nlohmann::json deps = nlohmann::json::array();
        for (const std::string& dep : plan.deps) {
            deps.push_back(dep + ".bytes");
        }
        manifestJson["bundles"].push_back({{"name", plan.out.name + ".bytes"}, {"dependencies", deps}});
    }
    // The same text is checked here and stored in AppManifest.bytes at the end, so what was
    // checked is what gets written.
    std::string manifestText = manifestJson.dump(1);
    std::string error;
    if (!Corvantis::Loader::AssetBundleManifest::Parse(manifestText, &error)) {
        Refuse(error);
    }

    std::vector<PackedBundle> packed;
    fs::path root(contentDir);
    for (Planned& plan : planned) {
        // An external bundle passes through with an empty file and zero assets; its asset list is
        // never resolved.
        if (plan.out.external) {
            packed.push_back(plan.out);
            continue;
        }
        Engine::BundleWriter writer;
        writer.SetScene(plan.scene);
        std::string mainName;
        if (!plan.main.empty()) {
            CheckName("The main asset of '" + plan.out.name + "'", plan.main);
            mainName = Engine::ToLowerAscii(plan.main);
        }
        // Shared by all assets of the bundle, so it also catches overlaps: listing both "Art" and
        // "Art/game/block" would add the block twice.
        std::set<std::string> added;
        for (const std::string& asset : plan.assets) {
            for (const auto& [name, file] : Resolve(root, asset)) {
                if (!added.insert(name).second) {
                    Refuse("the asset '" + name + "' is packed twice into '" + plan.out.name + "'");
                }
                writer.Add(name, KindOf(file, plan.scene && name == mainName),
                           Engine::Files::ReadAllBytes(file.string()));
            }
        }
        // Entry names carry no extension, so main must leave it out too: "Level/Level1" matches
        // the entry "level/level1", but "Level/Level1.json" does not.
        if (!mainName.empty() && !added.count(mainName)) {
            Refuse("the main asset '" + plan.main + "' of '" + plan.out.name + "' is not among its assets");
        }
        if (plan.scene && mainName.empty()) {
            Refuse("the scene bundle '" + plan.out.name + "' names no main asset");
        }
        writer.SetMainAsset(mainName);
        plan.out.file = (fs::path(outDir) / (plan.out.name + ".bytes")).string();
        plan.out.assets = added.size();
        // A bundle name may contain slashes: "level/level1" needs the folder OUT_DIR/level before
        // it can be written.
        Engine::Files::CreateDirectory(fs::path(plan.out.file).parent_path().string());
        writer.Write(plan.out.file);
        packed.push_back(plan.out);
    }
    // Written after all the bundles, so a refusal in the loop above ends the run without a new
    // manifest.
    Engine::BundleWriter manifest;
    manifest.Add("assetbundlemanifest", Engine::AssetKind::Bytes,
                 std::vector<std::uint8_t>(manifestText.begin(), manifestText.end()));
    // Needed when every bundle is external, as the loop then creates no folder.
    Engine::Files::CreateDirectory(outDir);
    manifest.Write((fs::path(outDir) / "AppManifest.bytes").string());
    return packed;
}

std::string List(const std::string& file, bool json) {
    std::string error;
    std::shared_ptr<Engine::Bundle> bundle = Engine::Bundle::Open(file, &error);
    if (!bundle) {
        throw std::runtime_error(error);
    }
    std::string out;
    if (json) {
        nlohmann::json doc = {{"file", file},
                              {"scene", bundle->IsScene()},
                              {"main", bundle->MainAssetName()},
                              {"entries", nlohmann::json::array()}};
        for (const Engine::BundleEntry& entry : bundle->Entries()) {
            // Eight hex digits and the terminator. The checksum is given as zero-padded text, so
            // 0x1a2b reads "00001a2b".
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", entry.crc);
            doc["entries"].push_back({{"name", entry.name},
                                      {"kind", Engine::AssetKindName(entry.kind)},
                                      {"offset", entry.offset},
                                      {"size", entry.size},
                                      {"crc32", crc}});
        }
        out = doc.dump(2) + "\n";
    } else {
        // Starts at the length of the heading "name", so the columns line up even when all entry
        // names are shorter.
        std::size_t width = 4;
        for (const Engine::BundleEntry& entry : bundle->Entries()) {
            width = std::max(width, entry.name.size());
        }
        char line[512];
        out += "bundle " + file + (bundle->IsScene() ? " (scene)" : "") +
               ", main asset: " + (bundle->MainAssetName().empty() ? "-" : bundle->MainAssetName()) + "\n";
        std::snprintf(line, sizeof line, "%-*s  %-8s  %10s  %10s  %s\n", static_cast<int>(width), "name", "kind",
                      "offset", "size", "crc32");
        out += line;
        for (const Engine::BundleEntry& entry : bundle->Entries()) {
            std::snprintf(line, sizeof line, "%-*s  %-8s  %10llu  %10llu  %08x\n", static_cast<int>(width),
                          entry.name.c_str(), Engine::AssetKindName(entry.kind),
                          static_cast<unsigned long long>(entry.offset), static_cast<unsigned long long>(entry.size),
                          entry.crc);
            out += line;
        }
    }
    // Comes last because the loops above read entries through references into the bundle; by now
    // the text holds its own copies.
    bundle->Unload(true);
    return out;
}

}  // namespace BundlePacker
