// The manifest and the name rules: kept free of the loader's engine parts so that the
// parser can be built and fuzzed on its own.

#include <algorithm>
#include <map>

#include <corvantis/assets/LoaderManager.h>

#include <nlohmann/json.hpp>

namespace Corvantis::Loader {

// Gives the spellings of a name one cache key: "UI/Main.BYTES" becomes "ui/main". Lower-casing
// comes first so that the suffix is recognised in any case.
std::string NormalizeName(const std::string& name) {
    return BundleSuffix::DeleteSuffixName(Engine::ToLowerAscii(name));
}

bool IsSafeName(const std::string& normalized) { return Engine::IsValidBundleName(normalized); }

// ---- Manifest

std::shared_ptr<const AssetBundleManifest> AssetBundleManifest::Parse(std::string_view text, std::string* error) {
    // Each failed check returns through here, so the caller gets either a complete manifest or
    // null, never a partly filled one.
    auto fail = [&](const std::string& why) -> std::shared_ptr<const AssetBundleManifest> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    // The last argument turns exceptions off; bad JSON then gives a discarded value, which the
    // next test catches.
    nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("bundles") || !root["bundles"].is_array()) {
        return fail("the manifest is not a JSON object with a \"bundles\" list");
    }
    auto manifest = std::shared_ptr<AssetBundleManifest>(new AssetBundleManifest());
    // The first pass keeps dependencies as names, because an entry may need a bundle that is
    // listed further down. They become indices once all names are known.
    std::map<std::string, std::size_t> index;
    std::vector<std::vector<std::string>> depNames;
    for (const auto& item : root["bundles"]) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
            return fail("a manifest entry has no name");
        }
        std::string name = item["name"].get<std::string>();
        std::string key = BundleSuffix::DeleteSuffixName(name);
        // Removing and re-adding the suffix must give the same name, so "level1.bytes" passes and
        // a bare "level1" is refused.
        if (name != BundleSuffix::CombineSuffixName(key) || !IsSafeName(key)) {
            return fail("the manifest lists the invalid bundle name '" + name + "'");
        }
        // The stored value is the position that push_back fills next, so this has to run before
        // it.
        if (!index.emplace(key, manifest->mNames.size()).second) {
            return fail("the manifest lists the bundle '" + name + "' twice");
        }
        manifest->mNames.push_back(name);
        std::vector<std::string> deps;
        if (item.contains("dependencies")) {
            if (!item["dependencies"].is_array()) {
                return fail("the dependencies of '" + name + "' are not a list");
            }
            for (const auto& dep : item["dependencies"]) {
                if (!dep.is_string()) {
                    return fail("a dependency of '" + name + "' is not a name");
                }
                deps.push_back(BundleSuffix::DeleteSuffixName(dep.get<std::string>()));
            }
        }
        // Pushed even when empty, so that depNames[i] belongs to mNames[i].
        depNames.push_back(std::move(deps));
    }
    manifest->mDeps.resize(manifest->mNames.size());
    for (std::size_t i = 0; i < depNames.size(); ++i) {
        for (const std::string& dep : depNames[i]) {
            auto it = index.find(dep);
            if (it == index.end()) {
                return fail("'" + manifest->mNames[i] + "' needs the unlisted bundle '" + dep + "'");
            }
            if (it->second == i) {
                return fail("'" + manifest->mNames[i] + "' lists itself as a dependency");
            }
            // Compares indices, not spellings, so a dependency given once with and once without
            // its suffix counts as listed twice.
            if (std::find(manifest->mDeps[i].begin(), manifest->mDeps[i].end(), it->second) !=
                manifest->mDeps[i].end()) {
                return fail("'" + manifest->mNames[i] + "' lists the dependency '" + dep + "' twice");
            }
            manifest->mDeps[i].push_back(it->second);
        }
    }
    // Cycle check: depth-first with colours, iteratively so a long chain cannot overflow.
    std::vector<int> colour(manifest->mNames.size(), 0);
    // 0 is unvisited, 1 is on the current path and 2 is finished. With a -> b -> a, both turn 1,
    // and b then meets a at 1, which is a cycle. A dependency shared by two bundles is already 2
    // when met again and is passed over.
    for (std::size_t start = 0; start < colour.size(); ++start) {
        if (colour[start] != 0) {
            continue;
        }
        std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};
        colour[start] = 1;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next < manifest->mDeps[node].size()) {
                // The index is copied and next advanced before the push below, because
                // emplace_back may move the stack's storage and leave node and next dangling.
                std::size_t dep = manifest->mDeps[node][next++];
                if (colour[dep] == 1) {
                    return fail("the manifest's dependencies form a cycle through '" + manifest->mNames[dep] + "'");
                }
                if (colour[dep] == 0) {
                    colour[dep] = 1;
                    stack.emplace_back(dep, 0);
                }
            } else {
                colour[node] = 2;
                stack.pop_back();
            }
        }
    }
    return manifest;
}

// Takes the name with or without its suffix and returns mNames.size() when it is not listed;
// callers must test for that before indexing.
std::size_t AssetBundleManifest::IndexOf(const std::string& name) const {
    std::string full = BundleSuffix::CombineSuffixName(name);
    auto it = std::find(mNames.begin(), mNames.end(), full);
    return it == mNames.end() ? mNames.size() : static_cast<std::size_t>(it - mNames.begin());
}

bool AssetBundleManifest::Contains(const std::string& name) const { return IndexOf(name) < mNames.size(); }

// An unlisted name and a bundle without dependencies both give an empty list; Contains tells them
// apart.
std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& name) const {
    std::vector<std::string> out;
    std::size_t at = IndexOf(name);
    if (at < mNames.size()) {
        for (std::size_t dep : mDeps[at]) {
            out.push_back(mNames[dep]);
        }
    }
    return out;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& name) const {
    std::vector<std::string> out;
    std::size_t at = IndexOf(name);
    if (at >= mNames.size()) {
        return out;
    }
    std::vector<bool> seen(mNames.size(), false);
    // Marks the bundle itself as seen, so it cannot appear among its own dependencies.
    seen[at] = true;
    std::vector<std::size_t> queue = mDeps[at];
    // Breadth-first, by index because the queue grows during the walk. If a needs b and c, and
    // both need d, the queue becomes b, c, d, d and the result b, c, d.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        std::size_t dep = queue[i];
        if (seen[dep]) {
            continue;
        }
        seen[dep] = true;
        out.push_back(mNames[dep]);
        queue.insert(queue.end(), mDeps[dep].begin(), mDeps[dep].end());
    }
    return out;
}

}  // namespace Corvantis::Loader
