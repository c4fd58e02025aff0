/*
 * Finds resources by path, first in the current world's mounted bundles and then as loose files
 * under the resources folder. FindMounted and Locate do the two lookups, and the Load functions
 * try them in that order. Mounting and unmounting change the generation number, and unmounting
 * also drops what the template, sprite and audio caches took from that bundle.
 */
#include <algorithm>
#include <map>

#include <engine/audio.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/sprite.h>

#include "world_parts.h"

namespace Engine::Resources {
namespace {

State& GetState() { return CurrentWorld().GetParts().resources; }

std::uint64_t gLastGeneration = 0;

}  // namespace

// Rejects an empty path, a leading '/', a part that is exactly ".." and an embedded null
// character. "a/../b" fails, while "a..b/c" passes because ".." is only compared with whole parts.
bool IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    // The bound is inclusive because a path ending in '/' leaves start equal to the size; that
    // last, empty part is then looked at and ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == ".." || part.find('\0') != std::string_view::npos) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

// A null, unopened or already mounted bundle is ignored and leaves the generation unchanged. New
// mounts go to the back, which gives them precedence in FindMounted.
void Mount(std::shared_ptr<Bundle> bundle) {
    if (!bundle || !bundle->IsOpen() || IsMounted(*bundle)) {
        return;
    }
    GetState().mounts.push_back(std::move(bundle));
    GetState().generation = FreshGeneration();
}

void Unmount(const Bundle& bundle) {
    State& state = GetState();
    auto it = std::find_if(state.mounts.begin(), state.mounts.end(),
                           [&](const std::shared_ptr<Bundle>& m) { return m.get() == &bundle; });
    if (it == state.mounts.end()) {
        return;
    }
    // Keep the bundle alive until its cache entries are gone.
    std::shared_ptr<Bundle> keep = *it;
    state.mounts.erase(it);
    state.generation = FreshGeneration();
    // `bundle` may refer to an object that only the mount list owned, so reading its id here
    // relies on `keep`.
    std::uint64_t id = bundle.Id();
    state.templates.EvictMount(id);
    Sprite::EvictMount(id);
    AudioClip::EvictMount(id);
}

bool IsMounted(const Bundle& bundle) {
    const State& state = GetState();
    return std::any_of(state.mounts.begin(), state.mounts.end(),
                       [&](const std::shared_ptr<Bundle>& m) { return m.get() == &bundle; });
}

std::size_t MountCount() { return GetState().mounts.size(); }

std::uint64_t MountGeneration() { return GetState().generation; }

// Searches from the newest mount to the oldest. An entry of the wrong kind does not end the
// search: if the newest bundle has the name as another kind, an older one with a wanted kind still
// supplies it. The result's bundle is null when nothing fits.
MountedAsset FindMounted(std::string_view path, std::initializer_list<AssetKind> kinds) {
    State& state = GetState();
    if (state.mounts.empty() || !IsSafePath(path)) {
        return {};
    }
    std::string name = ToLowerAscii(path);
    for (auto it = state.mounts.rbegin(); it != state.mounts.rend(); ++it) {
        const BundleEntry* entry = (*it)->Find(name);
        if (entry && std::find(kinds.begin(), kinds.end(), entry->kind) != kinds.end()) {
            return {*it, entry};
        }
    }
    return {};
}

// The first extension that exists wins, so the order of the caller's list is its preference.
std::string Locate(std::string_view path, std::initializer_list<std::string_view> extensions) {
    if (!IsSafePath(path)) {
        return {};
    }
    std::string base = Paths::ResourcesPath() + "/" + std::string(path);
    for (std::string_view extension : extensions) {
        std::string candidate = base + std::string(extension);
        if (Files::Exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

// The first function builds the template from a bundle entry, the second from a loose .json file.
// The second captures only a view of the path, so it must not be kept beyond this call.
std::shared_ptr<const Template> LoadTemplate(std::string_view path) {
    return GetState().templates.Get(
        path, {AssetKind::Template},
        [](const MountedAsset& mounted) -> std::shared_ptr<const Template> {
            std::shared_ptr<const Asset> asset = mounted.bundle->LoadAsset(mounted.entry->name);
            return asset ? asset->GetTemplate() : nullptr;  // a damaged entry was reported
        },
        [path]() -> std::shared_ptr<const Template> {
            std::string file = Locate(path, {".json"});
            if (file.empty()) {
                return nullptr;
            }
            return Template::Parse(std::string(path) + ".json", Files::ReadAllText(file));
        });
}

std::optional<std::string> LoadText(std::string_view path) {
    MountedAsset mounted = FindMounted(path, {AssetKind::Bytes, AssetKind::Template});
    // A mounted entry that cannot be read does not end the call; the loose files are tried next.
    if (mounted.bundle) {
        if (auto bytes = mounted.bundle->ReadBytes(mounted.entry->name)) {
            return std::string(bytes->begin(), bytes->end());
        }
    }
    std::string file = Locate(path, {"", ".txt", ".bytes", ".json", ".csv"});
    if (file.empty()) {
        return std::nullopt;
    }
    return Files::ReadAllText(file);
}

std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path) {
    MountedAsset mounted = FindMounted(path, {AssetKind::Bytes, AssetKind::Template});
    if (mounted.bundle) {
        if (auto bytes = mounted.bundle->ReadBytes(mounted.entry->name)) {
            return bytes;
        }
    }
    // Raw bytes prefer .bytes where LoadText prefers .txt. With both notes.txt and notes.bytes
    // present, "notes" gives the second here and the first there.
    std::string file = Locate(path, {"", ".bytes", ".txt", ".json", ".csv"});
    if (file.empty()) {
        return std::nullopt;
    }
    return Files::ReadAllBytes(file);
}

GameObject* Instantiate(std::string_view path, Transform* parent) {
    std::shared_ptr<const Template> loaded = LoadTemplate(path);
    return loaded ? &loaded->Instantiate(parent) : nullptr;
}

// The named world's forms: the same calls with that world current while they run.
std::shared_ptr<const Template> LoadTemplate(World& world, std::string_view path) {
    World::Scope scope(world);
    return LoadTemplate(path);
}
std::optional<std::string> LoadText(World& world, std::string_view path) {
    World::Scope scope(world);
    return LoadText(path);
}
std::optional<std::vector<std::uint8_t>> LoadBytes(World& world, std::string_view path) {
    World::Scope scope(world);
    return LoadBytes(path);
}
GameObject* Instantiate(World& world, std::string_view path, Transform* parent) {
    World::Scope scope(world);
    return Instantiate(path, parent);
}

void ClearCache() { GetState().templates.Clear(); }

// One counter serves all worlds, so a generation number handed out to one world is never given to
// another.
std::uint64_t FreshGeneration() { return ++gLastGeneration; }

// Works on the state it is given instead of the current world's, and leaves that state's mounts
// and templates in place.
void EvictMounts(const State& state) {
    for (const std::shared_ptr<Bundle>& bundle : state.mounts) {
        Sprite::EvictMount(bundle->Id());
        AudioClip::EvictMount(bundle->Id());
    }
}

}  // namespace Engine::Resources

namespace Engine::detail {

// Lets code outside this file reach the current world's template cache, since GetState is visible
// only here.
std::shared_ptr<const Template> TemplateOfEntry(const BundleEntry& entry,
                                                const std::function<std::shared_ptr<const Template>()>& make) {
    return Resources::GetState().templates.OfEntry(entry, make);
}

}  // namespace Engine::detail
