#include <engine/shared_library.h>

// A page has no dynamic loader: what native builds open at run time is linked into it.

namespace Engine {

SharedLibrary::SharedLibrary(const char* soname)
    : mSoname(soname),
      mError("Cannot load " + mSoname + ": loading shared libraries is not available on this platform") {}

void* SharedLibrary::Find(const char*) { return nullptr; }

}  // namespace Engine
