#pragma once
// Built-in resources, found by path without extension under Paths::ResourcesPath():
// templates ("<path>.json"), text and raw bytes (the exact name, or with ".txt",
// ".bytes", ".json" or ".csv" added). Loaded templates are cached.
//
// Mounted bundles are asked first, newest mount first, by every look-up of a template
// (nested ones included), text, bytes, sprite or sound: the path, lower-cased, names the
// bundle entry. Cache entries remember which mount provided them; unmounting evicts
// exactly those, so the next look-up finds the loose file (or another mount) again. The
// same path-safety rule holds for mounted and loose look-ups.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <engine/bundle.h>
#include <engine/templates.h>

namespace Engine {
class World;
}  // namespace Engine

namespace Engine::Resources {

// nullptr when there is no such template; a malformed one raises TemplateError.
std::shared_ptr<const Template> LoadTemplate(std::string_view path);
std::optional<std::string> LoadText(std::string_view path);
std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path);
// Loads and instantiates a template; nullptr when it does not exist.
GameObject* Instantiate(std::string_view path, Transform* parent = nullptr);

// The same of a named world (its cache and mounts; an instance without a parent goes into
// its scene): code above the engine names the world it runs in (through its object's
// GetWorld(), or the runtime or world it was given); the calls above act on the current one.
std::shared_ptr<const Template> LoadTemplate(World& world, std::string_view path);
std::optional<std::string> LoadText(World& world, std::string_view path);
std::optional<std::vector<std::uint8_t>> LoadBytes(World& world, std::string_view path);
GameObject* Instantiate(World& world, std::string_view path, Transform* parent = nullptr);
// The file a resource path resolves to, or "" when there is none.
std::string Locate(std::string_view path, std::initializer_list<std::string_view> extensions);
void ClearCache();

// Resource paths stay inside their folder: relative, no "..", no NUL.
bool IsSafePath(std::string_view path);

void Mount(std::shared_ptr<Bundle> bundle);
// Unmounting a bundle that is not mounted does nothing.
void Unmount(const Bundle& bundle);
bool IsMounted(const Bundle& bundle);
std::size_t MountCount();
// Changes with every mount and unmount: a cache entry resolved at the current generation
// needs no new look-up in the mounts.
std::uint64_t MountGeneration();

// For the engine's caches: the newest mounted bundle that holds `path` as one of the
// kinds (an empty result when none does). Caches key what it provided by the bundle's
// Id(); EvictMount(id) of the sprite and clip caches runs on unmount.
struct MountedAsset {
    std::shared_ptr<Bundle> bundle;
    const BundleEntry* entry = nullptr;
};
MountedAsset FindMounted(std::string_view path, std::initializer_list<AssetKind> kinds);

}  // namespace Engine::Resources
