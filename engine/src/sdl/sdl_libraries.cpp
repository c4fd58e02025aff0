// SDL, SDL_ttf and SDL_image, opened on the first call into any of them rather than by the
// program loader. Together with what they bring (the X11 and Wayland clients, the sound
// servers' libraries, the image and font codecs) they are some sixty libraries whose
// mapping and symbol binding made most of a headless run's start-up, though a headless
// run calls none of them.
//
// For each function in sdl_functions.inc the program gets a stub of the same name (hidden:
// only the program's own calls reach it, never the libraries'), which jumps through a slot.
// Every slot starts at a resolver that keeps the caller's argument registers, opens the
// three libraries and points every slot at its function, then goes on to the function
// asked for as if it had been called directly. Later calls cost one indirect jump.
// A library that cannot be opened, or lacks a function, ends the program with the reason
// on standard error: nothing can be drawn or decoded without it.
// x86-64 System V only, as the native builds are.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

namespace {

enum Library { kSdl, kTtf, kImage, kLibraryCount };

// The sonames of the libraries whose headers the engine is built against.
constexpr const char* kLibraryNames[kLibraryCount] = {"libSDL2-2.0.so.0", "libSDL2_ttf-2.0.so.0",
                                                      "libSDL2_image-2.0.so.0"};

}  // namespace

// The stubs, their slots and their resolvers.
#define SDL_FUNCTION(library, name)              \
    asm(".pushsection .text\n"                   \
        ".globl " #name                          \
        "\n"                                     \
        ".hidden " #name                         \
        "\n"                                     \
        ".type " #name ", @function\n" #name     \
        ":\n"                                    \
        "    jmp *corvantis_sdl_slot_" #name     \
        "(%rip)\n"                               \
        ".size " #name ", . - " #name            \
        "\n"                                     \
        "corvantis_sdl_resolve_" #name           \
        ":\n"                                    \
        "    leaq corvantis_sdl_slot_" #name     \
        "(%rip), %r11\n"                         \
        "    jmp corvantis_sdl_resolve\n"        \
        ".pushsection .data\n"                   \
        ".p2align 3\n"                           \
        ".globl corvantis_sdl_slot_" #name       \
        "\n"                                     \
        ".hidden corvantis_sdl_slot_" #name      \
        "\n"                                     \
        "corvantis_sdl_slot_" #name              \
        ":\n"                                    \
        "    .quad corvantis_sdl_resolve_" #name \
        "\n"                                     \
        ".popsection\n"                          \
        ".popsection\n");                        \
    extern "C" __attribute__((visibility("hidden"))) void* corvantis_sdl_slot_##name;
#include "sdl_functions.inc"
#undef SDL_FUNCTION

extern "C" __attribute__((visibility("hidden"))) void corvantis_sdl_bind();

// The resolver, entered by a jump with the caller's return address on the stack (so the
// stack is as at a function's entry) and the slot in r11: it keeps the registers that carry
// arguments (rax carries the count of vector registers of a variadic call), keeps the
// stack aligned for the call, binds every slot and jumps to the one asked for.
asm(".pushsection .text\n"
    ".p2align 4\n"
    ".type corvantis_sdl_resolve, @function\n"
    "corvantis_sdl_resolve:\n"
    "    pushq %r11\n"
    "    subq $192, %rsp\n"
    "    movq %rdi, 0(%rsp)\n"
    "    movq %rsi, 8(%rsp)\n"
    "    movq %rdx, 16(%rsp)\n"
    "    movq %rcx, 24(%rsp)\n"
    "    movq %r8, 32(%rsp)\n"
    "    movq %r9, 40(%rsp)\n"
    "    movq %rax, 48(%rsp)\n"
    "    movdqu %xmm0, 56(%rsp)\n"
    "    movdqu %xmm1, 72(%rsp)\n"
    "    movdqu %xmm2, 88(%rsp)\n"
    "    movdqu %xmm3, 104(%rsp)\n"
    "    movdqu %xmm4, 120(%rsp)\n"
    "    movdqu %xmm5, 136(%rsp)\n"
    "    movdqu %xmm6, 152(%rsp)\n"
    "    movdqu %xmm7, 168(%rsp)\n"
    "    call corvantis_sdl_bind\n"
    "    movq 0(%rsp), %rdi\n"
    "    movq 8(%rsp), %rsi\n"
    "    movq 16(%rsp), %rdx\n"
    "    movq 24(%rsp), %rcx\n"
    "    movq 32(%rsp), %r8\n"
    "    movq 40(%rsp), %r9\n"
    "    movq 48(%rsp), %rax\n"
    "    movdqu 56(%rsp), %xmm0\n"
    "    movdqu 72(%rsp), %xmm1\n"
    "    movdqu 88(%rsp), %xmm2\n"
    "    movdqu 104(%rsp), %xmm3\n"
    "    movdqu 120(%rsp), %xmm4\n"
    "    movdqu 136(%rsp), %xmm5\n"
    "    movdqu 152(%rsp), %xmm6\n"
    "    movdqu 168(%rsp), %xmm7\n"
    "    addq $192, %rsp\n"
    "    popq %r11\n"
    "    jmp *(%r11)\n"
    ".size corvantis_sdl_resolve, . - corvantis_sdl_resolve\n"
    ".popsection\n");

namespace {

struct Function {
    Library library;
    const char* name;
    void** slot;
};

constexpr Function kFunctions[] = {
#define SDL_FUNCTION(library, name) {library, #name, &corvantis_sdl_slot_##name},
#include "sdl_functions.inc"
#undef SDL_FUNCTION
};

[[noreturn]] void Fail(const char* what, const char* name, const char* why) {
    std::fprintf(stderr, "Cannot %s %s: %s\n", what, name, why ? why : "unknown reason");
    std::abort();
}

void BindAll() {
    void* handles[kLibraryCount];
    for (int i = 0; i < kLibraryCount; ++i) {
        // Global: SDL_mixer, opened later, finds this SDL.
        handles[i] = dlopen(kLibraryNames[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[i]) {
            Fail("load", kLibraryNames[i], dlerror());
        }
    }
    for (const Function& f : kFunctions) {
        void* address = dlsym(handles[f.library], f.name);
        if (!address) {
            Fail("find", f.name, dlerror());
        }
        std::atomic_ref<void*>(*f.slot).store(address, std::memory_order_release);
    }
}

}  // namespace

extern "C" __attribute__((used)) void corvantis_sdl_bind() {
    // The first caller binds; a caller on another thread meanwhile waits for it.
    static std::once_flag once;
    std::call_once(once, BindAll);
}
