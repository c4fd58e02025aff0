#pragma once
// Text forms of values and composite formatting ("{0} of {1}").
//
// ToText gives the shortest text that reads back to the same number ("12.5", "0.1"),
// "True"/"False" for booleans and "Null" for a missing object. Format replaces each
// "{n}" with the text of argument n; "{{" and "}}" stand for braces.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <engine/std_compat.h>

namespace Corvantis {

template <class T>
concept HasToString = requires(const T& value) {
    { value.ToString() } -> std::convertible_to<std::string>;
};

inline std::string ToText(std::string_view text) { return std::string(text); }
inline std::string ToText(const std::string& text) { return text; }
inline std::string ToText(const char* text) { return text ? std::string(text) : std::string("Null"); }
inline std::string ToText(std::nullptr_t) { return "Null"; }
inline std::string ToText(bool value) { return value ? "True" : "False"; }
inline std::string ToText(char value) { return std::string(1, value); }

template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) std::string ToText(T value) {
    char buffer[64];
    auto [end, error] = Engine::ToChars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

template <class T>
requires std::is_enum_v<T> std::string ToText(T value) { return ToText(static_cast<std::underlying_type_t<T>>(value)); }

template <HasToString T>
std::string ToText(const T& value) {
    return value.ToString();
}

template <class T>
std::string ToText(const std::optional<T>& value) {
    return value ? ToText(*value) : std::string("Null");
}

template <class T>
std::string ToText(const T* pointer) requires(!std::is_same_v<T, char>) {
    return pointer ? ToText(*pointer) : std::string("Null");
}

namespace detail {
std::string FormatTexts(std::string_view format, const std::string* args, std::size_t count);
}

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return detail::FormatTexts(format, nullptr, 0);
    } else {
        const std::string texts[] = {ToText(args)...};
        return detail::FormatTexts(format, texts, sizeof...(Args));
    }
}

// Number of UTF-16 code units of a UTF-8 text (characters beyond the basic plane count 2).
std::size_t Utf16Length(std::string_view utf8);

}  // namespace Corvantis
