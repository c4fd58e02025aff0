#pragma once
// The scramble loop's variants: data[i] ^= key[i] over n bytes, one per vector unit,
// the widest one the processor has chosen once at run time. Exposed for the tests and
// benchmarks that check and measure each variant.

#include <cstddef>
#include <cstdint>
#include <span>

namespace Corvantis::IO::Scramble {

using Kernel = void (*)(std::uint8_t* data, const std::uint8_t* key, std::size_t n);

struct Variant {
    const char* name;
    Kernel run;
    bool (*supports)();  // whether this processor has the instructions
    bool Supported() const { return supports(); }
};

// Every variant built in, widest first; "words" is the portable 32-byte word loop and
// "bytes" the plain byte loop.
std::span<const Variant> Variants();
// The widest supported variant.
Kernel Chosen();

}  // namespace Corvantis::IO::Scramble
