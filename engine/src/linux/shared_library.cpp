/*
 * Loads a shared library at run time and looks up its symbols; a failure gives a null pointer and
 * a text in mError, not an exception.
 */
#include <engine/shared_library.h>

#include <dlfcn.h>

namespace Engine {

SharedLibrary::SharedLibrary(const char* soname) : mSoname(soname) {
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    mHandle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
        const char* why = dlerror();
        mError = "Cannot load " + mSoname + (why ? std::string(": ") + why : std::string());
    }
}

void* SharedLibrary::Find(const char* name) {
    if (!mHandle) {
        return nullptr;
    }
    void* symbol = dlsym(mHandle, name);
    if (!symbol) {
        mError = mSoname + " has no " + name;
    }
    return symbol;
}

}  // namespace Engine
