#pragma once
// LInt: an integer that keeps the text it was read from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvantis::ValueType {

struct LInt {
    std::int32_t baseValue = 0;
    std::optional<std::string> StringValue;

    // Raises Engine::FormatError when `s` does not spell a 32-bit decimal integer
    // (blanks around the digits are allowed and kept in the text).
    static LInt Parse(std::string_view s);

    // The kept text, or "" for a default value.
    std::string ToString() const { return StringValue.value_or(std::string()); }
    bool Equals(const LInt& other) const { return baseValue == other.baseValue; }
    int CompareTo(const LInt& other) const {
        return baseValue > other.baseValue ? 1 : (baseValue < other.baseValue ? -1 : 0);
    }
    bool operator==(const LInt& other) const { return Equals(other); }

    // 32-bit results that wrap on overflow, with the result's decimal text.
    static LInt FromValue(std::int32_t value);
    friend LInt operator+(const LInt& a, const LInt& b) { return FromValue(Wrap(int64_t{a.baseValue} + b.baseValue)); }
    friend LInt operator+(const LInt& a, std::int32_t b) { return FromValue(Wrap(int64_t{a.baseValue} + b)); }
    friend LInt operator+(std::int32_t a, const LInt& b) { return FromValue(Wrap(int64_t{a} + b.baseValue)); }
    friend LInt operator-(const LInt& a, const LInt& b) { return FromValue(Wrap(int64_t{a.baseValue} - b.baseValue)); }
    friend LInt operator-(const LInt& a, std::int32_t b) { return FromValue(Wrap(int64_t{a.baseValue} - b)); }
    friend LInt operator-(std::int32_t a, const LInt& b) { return FromValue(Wrap(int64_t{a} - b.baseValue)); }

private:
    static std::int32_t Wrap(std::int64_t value) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
    }
};

}  // namespace Corvantis::ValueType
