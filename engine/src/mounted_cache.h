#pragma once
// The cache behind Resources::LoadTemplate, Sprite::Load and AudioClip::Load: what a
// resource path resolves to, from the newest mounted bundle that holds it or else from
// the loose file, each answer kept with the bundle that gave it (0: a loose file) and the
// mount generation it was resolved at, so a look-up while nothing was mounted or
// unmounted costs one map search.
//
// What a bundle's entry was made into is also kept by the entry itself: its name, its
// size and the CRC-32 the bundle stores for it. A bundle mounted again, or another that
// holds the same entry, hands out what was made before, with nothing read, decoded or
// parsed again. Unmounting a bundle drops its paths; what its entries were made into
// stays while anything holds it, and of what nothing holds any more the most recently
// used stay too, up to a budget of their bytes in the bundles (the shared prefabs and
// art, unloaded with a level and loaded again with the next), so the cache does not grow
// with every level played.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <engine/bundle.h>
#include <engine/resources.h>

namespace Engine::detail {

template <class T>
class MountedCache {
public:
    using Ref = std::shared_ptr<const T>;

    // `idleBytes`: of the entries nothing else holds, the most recently used stay while
    // their sizes in their bundles add up to no more than this.
    explicit MountedCache(std::uint64_t idleBytes) : mIdleBytes(idleBytes) {}

    // `fromEntry(const Resources::MountedAsset&)` makes the value of a bundle's entry
    // (nullptr when it is damaged: the loose file then stands in); `fromFile()` that of
    // the loose file (nullptr when there is none).
    template <class FromEntry, class FromFile>
    Ref Get(std::string_view path, std::initializer_list<AssetKind> kinds, FromEntry&& fromEntry, FromFile&& fromFile) {
        auto it = mPaths.find(path);
        const std::uint64_t generation = Resources::MountGeneration();
        if (it != mPaths.end() && it->second.generation == generation) {
            return it->second.value;
        }
        Resources::MountedAsset mounted = Resources::FindMounted(path, kinds);
        if (mounted.bundle) {
            if (it != mPaths.end() && it->second.mount == mounted.bundle->Id()) {
                it->second.generation = generation;
                return it->second.value;
            }
            if (Ref value = OfEntry(*mounted.entry, [&] { return fromEntry(mounted); })) {
                mPaths.insert_or_assign(std::string(path), Item{value, mounted.bundle->Id(), generation});
                return value;
            }
        } else if (it != mPaths.end() && it->second.mount == 0) {
            it->second.generation = generation;
            return it->second.value;
        }
        Ref value = fromFile();
        if (value) {
            mPaths.insert_or_assign(std::string(path), Item{value, 0, generation});
        }
        return value;
    }

    // What the entry was made into before, else `make()` (kept when not nullptr).
    template <class Make>
    Ref OfEntry(const BundleEntry& entry, Make&& make) {
        Key key{entry.name, entry.size, entry.crc};
        if (auto it = mEntries.find(key); it != mEntries.end()) {
            it->second.lastUse = ++mUses;
            return it->second.value;
        }
        Ref value = make();
        if (value) {
            mEntries.emplace(std::move(key), Made{value, ++mUses});
        }
        return value;
    }

    // Drops the paths the bundle `mountId` resolved, and what nothing holds any more past
    // the most recently used few; how many paths there were.
    std::size_t EvictMount(std::uint64_t mountId) {
        const std::size_t evicted =
            std::erase_if(mPaths, [mountId](const auto& item) { return item.second.mount == mountId; });
        // What nothing else holds, newest first: kept while their bytes in the bundles
        // add up to no more than the budget.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> idle;  // last use, size
        for (const auto& [key, made] : mEntries) {
            if (made.value.use_count() == 1) {
                idle.emplace_back(made.lastUse, key.size);
            }
        }
        std::sort(idle.begin(), idle.end(), std::greater<>());
        std::uint64_t bytes = 0;
        std::uint64_t oldestKept = ~0ull;
        for (const auto& [lastUse, size] : idle) {
            if (bytes + size > mIdleBytes) {
                break;
            }
            bytes += size;
            oldestKept = lastUse;
        }
        if (!idle.empty() && oldestKept > idle.back().first) {
            std::erase_if(mEntries, [oldestKept](const auto& item) {
                return item.second.value.use_count() == 1 && item.second.lastUse < oldestKept;
            });
        }
        return evicted;
    }
    void Clear() {
        mPaths.clear();
        mEntries.clear();
    }
    std::size_t EntryCount() const { return mEntries.size(); }

private:
    struct Item {
        Ref value;
        std::uint64_t mount = 0;
        std::uint64_t generation = 0;
    };
    struct Key {
        std::string name;
        std::uint64_t size;
        std::uint32_t crc;
        // Spelled out: the web build's standard library has no <=> for strings.
        bool operator<(const Key& other) const {
            return std::tie(name, size, crc) < std::tie(other.name, other.size, other.crc);
        }
    };
    std::map<std::string, Item, std::less<>> mPaths;
    struct Made {
        Ref value;
        std::uint64_t lastUse = 0;
    };
    std::map<Key, Made> mEntries;
    std::uint64_t mUses = 0;
    std::uint64_t mIdleBytes;
};

}  // namespace Engine::detail

namespace Engine {
class Template;
class Sprite;
class AudioClip;
}  // namespace Engine

namespace Engine::detail {

// For Bundle::LoadAsset: what a bundle's entry was made into before (by any bundle that
// held it), else `make()`; each beside the cache of its kind.
std::shared_ptr<const Template> TemplateOfEntry(const BundleEntry& entry,
                                                const std::function<std::shared_ptr<const Template>()>& make);
std::shared_ptr<const Sprite> SpriteOfEntry(const BundleEntry& entry,
                                            const std::function<std::shared_ptr<const Sprite>()>& make);
std::shared_ptr<const AudioClip> ClipOfEntry(const BundleEntry& entry,
                                             const std::function<std::shared_ptr<const AudioClip>()>& make);

}  // namespace Engine::detail
