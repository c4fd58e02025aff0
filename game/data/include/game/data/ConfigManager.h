#pragma once
// The registry of the eight read-only configuration tables. The first Get<T>() builds all
// of them, each from its data file, and they are shared, unchanged, for the rest of the
// run.

#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "game/data/ConfigBase.h"

class ConfigManager {
public:
    // The single registry; building it reads every table file. A table file that breaks
    // a rule (a repeated id, fewer records than its count) raises the error to the caller
    // and leaves the registry unbuilt, so the next call tries again.
    static ConfigManager& Instance();
    // The table of type T, or nullptr when T is not one of the registered tables.
    template <class T>
    static const T* Get() {
        return Instance().Find<T>();
    }
    // Forgets the registry, so the next Get builds it again (tests only).
    static void ResetForTests();

    bool Init();
    template <class T>
    void AddConfig() {
        mMaps[std::type_index(typeid(T))] = std::make_unique<T>();
    }

    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

private:
    ConfigManager();
    template <class T>
    const T* Find() const {
        if constexpr (std::is_base_of_v<ScriptProject::Config::ConfigBase, T>) {
            auto it = mMaps.find(std::type_index(typeid(T)));
            return it == mMaps.end() ? nullptr : static_cast<const T*>(it->second.get());
        } else {
            return nullptr;
        }
    }

    std::unordered_map<std::type_index, std::unique_ptr<ScriptProject::Config::ConfigBase>> mMaps;
};
