#pragma once
// A shared library opened while the program runs, by its soname, for what most runs never
// need: the program loader then neither maps it nor resolves anything of it at start-up.
// Only its headers are used at build time; callers bind the entry points they use into a
// table of function pointers. An opened library stays open for the rest of the process.

#include <string>

namespace Engine {

class SharedLibrary {
public:
    // Opens the library; when it cannot be opened, Error() says why and nothing binds.
    explicit SharedLibrary(const char* soname);

    bool IsOpen() const { return mHandle != nullptr; }
    // Why the last open or bind failed ("Cannot load <soname>: <reason>",
    // "<soname> has no <symbol>"); empty while everything succeeded.
    const std::string& Error() const { return mError; }

    // Points `out` at the entry point `name`; false (with Error() set) when the library
    // is not open or has no such symbol.
    template <class Fn>
    bool Bind(const char* name, Fn& out) {
        void* symbol = Find(name);
        if (!symbol) {
            return false;
        }
        out = reinterpret_cast<Fn>(symbol);
        return true;
    }

private:
    void* Find(const char* name);

    std::string mSoname;
    void* mHandle = nullptr;
    std::string mError;
};

}  // namespace Engine
