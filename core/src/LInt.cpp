/*
 * Turns text into a 32-bit integer that keeps its source text beside the value, and throws
 * FormatError for text that is not wholly a number.
 */
#include <charconv>

#include <corvantis/core/LInt.h>
#include <engine/errors.h>

namespace Corvantis::ValueType {

LInt LInt::Parse(std::string_view s) {
    std::string_view digits = s;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!digits.empty() && isBlank(digits.front())) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && isBlank(digits.back())) {
        digits.remove_suffix(1);
    }
    // from_chars accepts no leading plus, so it is removed by hand.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            digits = {};  // "+-5" is not a number
        }
    }
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Leftover characters ("12x") and values out of range ("2147483648") fail here too; on success
    // the untrimmed input is kept as the text.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw Engine::FormatError("Input string was not in a correct format: '" + std::string(s) + "'");
    }
    return LInt{value, std::string(s)};
}

LInt LInt::FromValue(std::int32_t value) { return LInt{value, std::to_string(value)}; }

}  // namespace Corvantis::ValueType
