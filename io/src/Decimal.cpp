/*
 * Turns a 96-bit magnitude with a decimal scale and a sign into text and back. Both directions
 * gather the three 32-bit parts in one 128-bit integer, which leaves room to spare for the digit
 * arithmetic. Parse reports refused text as an empty optional and keeps trailing zeros through the
 * scale.
 */
#include <algorithm>

#include <corvantis/io/Decimal.h>

namespace Corvantis::IO {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Wide kMax96 = (static_cast<Wide>(1) << 96) - 1;

}  // namespace

std::string Decimal::ToString() const {
    Wide magnitude = (static_cast<Wide>(hi) << 64) | (static_cast<Wide>(mid) << 32) | lo;
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    int scale = std::min(Scale(), kMaxScale);
    // Pads until a digit stands before the point: magnitude 5 with scale 2 grows from "5" to
    // "500", reverses to "005" and becomes "0.05".
    while (static_cast<int>(digits.size()) <= scale) {
        digits.push_back('0');
    }
    std::reverse(digits.begin(), digits.end());
    if (scale > 0) {
        digits.insert(digits.end() - scale, '.');
    }
    return IsNegative() ? "-" + digits : digits;
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    Wide magnitude = 0;
    int scale = 0;
    bool point = false;
    bool anyDigit = false;
    for (char c : text) {
        if (c == '.') {
            if (point) {
                return std::nullopt;
            }
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        anyDigit = true;
        magnitude = magnitude * 10 + static_cast<Wide>(c - '0');
        // Checked after every digit, so the next step multiplies at most 2^96 - 1 by ten and
        // cannot wrap the 128 bits.
        if (magnitude > kMax96) {
            return std::nullopt;
        }
        if (point) {
            ++scale;
        }
    }
    // ".5" passes, while "5.", "." and "-" do not.
    if (!anyDigit || scale > kMaxScale || (point && text.back() == '.')) {
        return std::nullopt;
    }
    Decimal value;
    value.lo = static_cast<std::uint32_t>(magnitude);
    value.mid = static_cast<std::uint32_t>(magnitude >> 32);
    value.hi = static_cast<std::uint32_t>(magnitude >> 64);
    // The scale sits from bit 16 up: "-1.50" stores magnitude 150, scale 2 and the sign bit.
    value.flags = (static_cast<std::uint32_t>(scale) << 16) | (negative ? kSignBit : 0);
    return value;
}

}  // namespace Corvantis::IO
