#include <corvantis/script/Module.h>
#include <engine/errors.h>

namespace Corvantis::Script {

std::vector<const TypeInfo*> Module::Types() const {
    std::lock_guard lock(mMutex);
    std::vector<const TypeInfo*> out;
    out.reserve(mTypes.size());
    for (const auto& type : mTypes) {
        out.push_back(type.get());
    }
    return out;
}

std::size_t Module::Count() const {
    std::lock_guard lock(mMutex);
    return mTypes.size();
}

// Full names are unique within a module, and a duplicate throws before anything is added. The
// module is set before the class enters the list, so Types() does not hand out a class without
// one.
TypeInfo& Module::DefineClass(const std::string& nameSpace, const std::string& name) {
    if (name.empty()) {
        throw Engine::ArgumentNullError("a script class needs a name");
    }
    auto type = std::make_unique<TypeInfo>(nameSpace, name, TypeCategory::Class, Kind::Object);
    std::lock_guard lock(mMutex);
    for (const auto& existing : mTypes) {
        if (existing->FullName() == type->FullName()) {
            throw Engine::InvalidOperationError("the module " + mFullName + " defines the class " + type->FullName() +
                                                " twice");
        }
    }
    type->SetModule(this);
    mTypes.push_back(std::move(type));
    return *mTypes.back();
}

namespace {

struct ModuleTable {
    std::mutex mutex;
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<std::function<void(Module&)>> registrars;
    bool mainRegistered = false;
};

ModuleTable& Table() {
    static ModuleTable table;
    return table;
}

}  // namespace

Module& MainModule() {
    static Module* main = [] {
        ModuleTable& table = Table();
        std::lock_guard lock(table.mutex);
        table.modules.insert(table.modules.begin(), std::make_unique<Module>(kMainModuleName));
        return table.modules.front().get();
    }();
    return *main;
}

void AddMainModuleRegistrar(std::function<void(Module&)> registrar) {
    ModuleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.registrars.push_back(std::move(registrar));
}

void RegisterMainModuleClasses() {
    Module& main = MainModule();
    std::vector<std::function<void(Module&)>> pending;
    {
        // Swapping the queue out under the lock makes each registrar run once. They run after the
        // lock is released, so they can use the module list themselves.
        ModuleTable& table = Table();
        std::lock_guard lock(table.mutex);
        pending.swap(table.registrars);
    }
    for (auto& registrar : pending) {
        registrar(main);
    }
}

std::vector<Module*> LoadedModules() {
    // Has to come before the lock: the first call to MainModule takes the same mutex, which is not
    // recursive.
    MainModule();
    ModuleTable& table = Table();
    std::lock_guard lock(table.mutex);
    std::vector<Module*> out;
    for (const auto& module : table.modules) {
        out.push_back(module.get());
    }
    return out;
}

Module& AddLoadedModule(std::unique_ptr<Module> module) {
    MainModule();
    ModuleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.modules.push_back(std::move(module));
    return *table.modules.back();
}

Module* FindLoadedModule(const std::string& fullName) {
    for (Module* module : LoadedModules()) {
        if (module->FullName() == fullName) {
            return module;
        }
    }
    return nullptr;
}

}  // namespace Corvantis::Script
