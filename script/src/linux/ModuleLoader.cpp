/*
 * Loads native code modules from bytes held in memory. The bytes are hashed, looked up among the
 * modules already loaded, compared with the hashes of the build's own modules and copied to a
 * sealed memory file that dlopen opens by path. The module's entry function then fills a Module,
 * which is stored under its hash, so the same bytes give the same Module again. What goes wrong on
 * the way is thrown as Engine::InvalidOperationError.
 */
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <corvantis/script/ModuleLoader.h>
#include <corvantis/script/Reflect.h>
#include <engine/errors.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include "module_allowlist.h"

#ifndef CORVANTIS_SCRIPT_LOAD_FROM_BYTES
// Off unless the build sets it; LoadModuleFromBytes then refuses before it looks at the bytes.
#define CORVANTIS_SCRIPT_LOAD_FROM_BYTES 0
#endif

namespace Corvantis::Script {

namespace {

// The mutex guards byHash. The pointers do not own their modules, which were handed to
// AddLoadedModule and must stay alive as long as the table.
struct LoadedTable {
    std::mutex mutex;
    std::map<std::string, Module*> byHash;
};

LoadedTable& Loaded() {
    static LoadedTable table;
    return table;
}

// Closes the descriptor unless it was handed to dlopen. A descriptor that was is kept
// open for good: the loader knows objects by path, and a reused descriptor number would
// make a later module's "/proc/self/fd/N" name an object already loaded.
struct FileDescriptor {
    // -1 means nothing to close, which is also what a failed memfd_create returns.
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    void Keep() { fd = -1; }
};

[[noreturn]] void Refuse(const std::string& reason) { throw Engine::InvalidOperationError(reason); }

// One write may take fewer bytes than offered. If 6 of 10 are taken, the next call starts at
// offset 6 with 4 left. An interrupted call is repeated from the same offset.
void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Refuse(std::string("the module could not be written to memory: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool CanLoadModulesFromBytes() { return CORVANTIS_SCRIPT_LOAD_FROM_BYTES != 0; }

// Writes two digits per byte, high half first, so 0x3F becomes "3f" and the 32 bytes give 64
// characters. They must be lowercase, as IsBuiltModuleHash expects.
std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        Refuse("SHA-256 is not available");
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<std::size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

Module& LoadModuleFromBytes(std::span<const std::uint8_t> bytes) {
    if (!CanLoadModulesFromBytes()) {
        Refuse("loading code modules from bytes is switched off in this build");
    }
    if (bytes.empty()) {
        Refuse("the module bytes are empty");
    }
    std::string hash = Sha256Hex(bytes);
    LoadedTable& table = Loaded();
    // Held until the function returns, so two threads with the same bytes cannot load them twice.
    // The mutex is not recursive: a module must not call this function from its initialisers or
    // entry point.
    std::lock_guard lock(table.mutex);
    if (auto it = table.byHash.find(hash); it != table.byHash.end()) {
        return *it->second;
    }
    // Must come before dlopen, which already runs a module's initialisers.
    if (!detail::IsBuiltModuleHash(hash)) {
        Refuse("the module (SHA-256 " + hash + ") is not one this build made; it was not opened");
    }
    static const unsigned char elf[] = {0x7F, 'E', 'L', 'F'};
    if (bytes.size() < sizeof elf || std::memcmp(bytes.data(), elf, sizeof elf) != 0) {
        Refuse("the module is not an ELF shared object");
    }

    FileDescriptor file;
    // Without MFD_ALLOW_SEALING the seals added below would be refused.
    file.fd = ::memfd_create("corvantis-script-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file.fd < 0) {
        Refuse(std::string("no anonymous memory file: ") + std::strerror(errno));
    }
    WriteAll(file.fd, bytes);
    // What is opened is exactly what was checked.
    if (::fcntl(file.fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        Refuse(std::string("the module's memory file could not be sealed: ") + std::strerror(errno));
    }
    std::string path = "/proc/self/fd/" + std::to_string(file.fd);
    // RTLD_NOW makes a missing symbol fail here and not at some later call. RTLD_LOCAL keeps the
    // module's names from resolving those of modules loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        file.Keep();
    }
    if (!handle) {
        const char* error = ::dlerror();
        Refuse(std::string("the module could not be opened: ") + (error ? error : "unknown error"));
    }
    auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntryName));
    if (!entry) {
        Refuse(std::string("the module has no entry point ") + kModuleEntryName);
    }
    auto module = std::make_unique<Module>("module-" + hash.substr(0, 16));
    // The entry returns 0 when it accepts kScriptAbi; any other value is printed as the interface
    // the module was built for.
    std::int32_t result = entry(kScriptAbi, module.get());
    if (result != 0) {
        Refuse("the module was built for script interface " + std::to_string(static_cast<std::uint32_t>(result)) +
               ", this program has " + std::to_string(kScriptAbi));
    }
    Module& added = AddLoadedModule(std::move(module));
    table.byHash.emplace(hash, &added);
    return added;
}

}  // namespace Corvantis::Script
