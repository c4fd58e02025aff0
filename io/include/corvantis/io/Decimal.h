#pragma once
// A 128-bit decimal number in its stored form: a 96-bit unsigned integer (lo, mid, hi)
// scaled down by a power of ten (0-28), with a sign bit. The words are kept as they are
// stored so that a value read from a file is written back bit for bit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvantis::IO {

struct Decimal {
    std::uint32_t lo = 0;
    std::uint32_t mid = 0;
    std::uint32_t hi = 0;
    // Bits 16-23 the scale, bit 31 the sign, all other bits zero.
    std::uint32_t flags = 0;

    static constexpr std::uint32_t kSignBit = 0x80000000u;
    static constexpr std::uint32_t kScaleMask = 0x00FF0000u;
    static constexpr int kMaxScale = 28;

    int Scale() const { return static_cast<int>((flags & kScaleMask) >> 16); }
    bool IsNegative() const { return (flags & kSignBit) != 0; }
    // The flags word is well formed: no stray bits and a scale of at most 28.
    bool IsValid() const { return (flags & ~(kSignBit | kScaleMask)) == 0 && Scale() <= kMaxScale; }

    // Plain decimal text: "-12.50" keeps its scale (two digits after the point).
    std::string ToString() const;
    // Reads the form ToString writes (an optional '-', digits, an optional '.' and digits);
    // nullopt when the text is not such a number or does not fit 96 bits and 28 digits.
    static std::optional<Decimal> Parse(std::string_view text);

    friend bool operator==(const Decimal&, const Decimal&) = default;
};

}  // namespace Corvantis::IO
