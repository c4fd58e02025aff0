/*
 * Fills numbered placeholders in a format string and counts the UTF-16 units of UTF-8 text.
 */
#include <corvantis/core/Text.h>

namespace Corvantis {
namespace detail {

std::string FormatTexts(std::string_view format, const std::string* args, std::size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            ++i;
            continue;
        }
        // Replaces {N} by args[N] if N is a plain number below count. Otherwise the brace is
        // copied as it stands: with the one argument "a", "{0} {1} {x}" gives "a {1} {x}".
        if (c == '{') {
            std::size_t close = format.find('}', i);
            std::size_t index = 0;
            auto [end, error] = std::from_chars(
                format.data() + i + 1, format.data() + (close == std::string_view::npos ? i + 1 : close), index);
            if (close != std::string_view::npos && error == std::errc() && end == format.data() + close &&
                index < count) {
                out += args[index];
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace detail

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) {
            continue;  // continuation byte
        }
        // A lead byte from 0xF0 up starts a four-byte character, which takes a surrogate pair in
        // UTF-16; the others take one unit.
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace Corvantis
