#pragma once
// Module: one unit of script classes, in the order the module defines them. The
// program's own classes form the main module; a code module loaded from bytes fills a
// module of its own through its entry point. Modules are kept until the process ends.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <corvantis/script/TypeInfo.h>

namespace Corvantis::Script {

class Module {
public:
    explicit Module(std::string fullName) : mFullName(std::move(fullName)) {}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& FullName() const { return mFullName; }
    void SetFullName(std::string name) { mFullName = std::move(name); }
    // The classes in definition order.
    std::vector<const TypeInfo*> Types() const;
    std::size_t Count() const;

    // A new class of this module; a second class of the same full name in one module is
    // refused (Engine::InvalidOperationError).
    TypeInfo& DefineClass(const std::string& nameSpace, const std::string& name);

private:
    std::string mFullName;
    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<TypeInfo>> mTypes;
};

// The fixed name of the program's own module.
inline constexpr const char* kMainModuleName = "Skyblast.Main";

// The program's own module; its classes are registered on the first call of
// RegisterMainModuleClasses (the script manager of mode 3 makes that call).
Module& MainModule();
// Queues a registration of program classes; the registrars run once, in the order queued.
void AddMainModuleRegistrar(std::function<void(Module&)> registrar);
void RegisterMainModuleClasses();

// Every module of the process: the main module first, then loaded ones in load order.
std::vector<Module*> LoadedModules();
Module& AddLoadedModule(std::unique_ptr<Module> module);
Module* FindLoadedModule(const std::string& fullName);

}  // namespace Corvantis::Script
