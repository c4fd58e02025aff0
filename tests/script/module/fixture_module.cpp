// A code module for the loading tests. Opening it runs its constructor, which writes the
// file named by FIXTURE_MARKER: the tests use it to see whether the module ever ran.
#include <cstdio>
#include <cstdlib>

#include <corvantis/script/Reflect.h>

namespace {

// Runs as the library is opened, before the host can call an entry function, so the marker appears
// even if the entry then declines. If the variable is unset or the file cannot be created, it
// quietly does nothing.
__attribute__((constructor)) void MarkOpened() {
    if (const char* marker = std::getenv("FIXTURE_MARKER")) {
        if (std::FILE* file = std::fopen(marker, "w")) {
            std::fputs("opened", file);
            std::fclose(file);
        }
    }
}

class Counter : public Corvantis::Script::ScriptClass<Counter> {
public:
    Counter() = default;
    explicit Counter(std::int32_t start) : count(start) {}

    std::int32_t Add(std::int32_t amount) {
        count += amount;
        return count;
    }
    std::string Describe() const { return label + ":" + std::to_string(count); }

    std::int32_t count = 0;
    std::string label = "counter";
};

[[maybe_unused]] void Register(Corvantis::Script::Module& module) {
    // Order matters: the loading test reads member 0 and expects count.
    Corvantis::Script::DefineClass<Counter>(module, "Fixture", "Counter")
        .Field("count", &Counter::count)
        .Field("label", &Counter::label)
        .Method("Add", &Counter::Add)
        .Method("Describe", &Counter::Describe)
        .Constructor<std::int32_t>();
}

}  // namespace

#if defined(FIXTURE_NO_ENTRY)
// Exports a symbol under a different name, so the library opens but the lookup of the entry fails.
extern "C" __attribute__((visibility("default"))) int fixture_not_an_entry() { return 0; }
#elif defined(FIXTURE_OTHER_ABI)
extern "C" __attribute__((visibility("default"))) std::int32_t corvantis_script_module_entry(
    std::uint32_t hostAbi, Corvantis::Script::Module* module) {
    // The XOR flips bits 16 to 23, so the result differs from kScriptAbi whatever its value. A
    // host passing kScriptAbi gets this number back and nothing is registered; 0 is returned only
    // after registration.
    constexpr std::uint32_t kOtherAbi = Corvantis::Script::kScriptAbi ^ 0x00FF0000u;
    if (hostAbi != kOtherAbi) {
        return static_cast<std::int32_t>(kOtherAbi);
    }
    Register(*module);
    return 0;
}
#else
CORVANTIS_SCRIPT_MODULE("Fixture.Module", module) { Register(module); }
#endif
