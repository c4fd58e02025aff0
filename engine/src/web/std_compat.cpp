#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <engine/std_compat.h>

// This standard library has no floating-point to_chars/from_chars. The shortest text is
// found with the C library: the fewest significant digits whose correctly rounded
// scientific form reads back to the same value, then laid out as the plain form of
// to_chars (fixed or scientific, whichever has fewer characters; fixed on a tie).

namespace Engine {
namespace {

template <class T>
T ReadBack(const char* text) {
    if constexpr (std::is_same_v<T, float>) {
        return std::strtof(text, nullptr);
    } else {
        return std::strtod(text, nullptr);
    }
}

// The shortest significant digits of a finite, non-zero magnitude and its decimal exponent
// (value = d.ddd x 10^exponent).
template <class T>
void ShortestDigits(T magnitude, std::string& digits, int& exponent) {
    constexpr int kMaxDigits = std::is_same_v<T, float> ? 9 : 17;
    char text[64];
    for (int precision = 1; precision <= kMaxDigits; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(magnitude));
        if (precision == kMaxDigits || ReadBack<T>(text) == magnitude) {
            break;
        }
    }
    const char* e = std::strchr(text, 'e');
    digits.clear();
    for (const char* p = text; p != e; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    exponent = std::atoi(e + 1);
}

std::to_chars_result Put(char* first, char* last, const std::string& text) {
    if (static_cast<std::size_t>(last - first) < text.size()) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

template <class T>
std::to_chars_result Shortest(char* first, char* last, T value) {
    std::string text = std::signbit(value) ? "-" : "";
    T magnitude = std::fabs(value);
    if (std::isnan(value)) {
        return Put(first, last, text + "nan");
    }
    if (std::isinf(value)) {
        return Put(first, last, text + "inf");
    }
    if (magnitude == 0) {
        return Put(first, last, text + "0");
    }
    std::string digits;
    int exponent = 0;
    ShortestDigits(magnitude, digits, exponent);
    const int count = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (count > 1) {
        scientific += '.';
        scientific += digits.substr(1);
    }
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    scientific += power;

    std::string fixed;
    if (exponent < 0) {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (exponent + 1 >= count) {
        // A whole number: its exact digits, as the fixed form of to_chars prints them.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(magnitude));
        fixed = whole;
    } else {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return Put(first, last, text + (fixed.size() <= scientific.size() ? fixed : scientific));
}

template <class T>
std::from_chars_result Read(const char* first, const char* last, T& value) {
    const char* p = first;
    if (p != last && *p == '-') {
        ++p;
    }
    // What from_chars reads: digits with an optional point and exponent, "inf", "infinity"
    // or "nan". Blanks, a '+' and hexadecimal forms ("0x1" reads as 0) are not read here.
    std::size_t length = 0;
    const char* body = p;
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    auto starts_with = [&](const char* word) {
        std::size_t n = std::strlen(word);
        if (static_cast<std::size_t>(last - body) < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if ((body[i] | 0x20) != word[i]) {
                return false;
            }
        }
        return true;
    };
    if (starts_with("infinity")) {
        length = 8;
    } else if (starts_with("inf") || starts_with("nan")) {
        length = 3;
        if (starts_with("nan") && body + 3 != last && body[3] == '(') {
            const char* close = body + 4;
            while (close != last &&
                   (is_digit(*close) || ((*close | 0x20) >= 'a' && (*close | 0x20) <= 'z') || *close == '_')) {
                ++close;
            }
            if (close != last && *close == ')') {
                length = static_cast<std::size_t>(close + 1 - body);
            }
        }
    } else {
        const char* q = body;
        bool any = false;
        while (q != last && is_digit(*q)) {
            ++q;
            any = true;
        }
        if (q != last && *q == '.') {
            ++q;
            while (q != last && is_digit(*q)) {
                ++q;
                any = true;
            }
        }
        if (!any) {
            return {first, std::errc::invalid_argument};
        }
        if (q != last && (*q | 0x20) == 'e') {
            const char* r = q + 1;
            if (r != last && (*r == '+' || *r == '-')) {
                ++r;
            }
            if (r != last && is_digit(*r)) {
                while (r != last && is_digit(*r)) {
                    ++r;
                }
                q = r;
            }
        }
        length = static_cast<std::size_t>(q - body);
    }
    if (length == 0) {
        return {first, std::errc::invalid_argument};
    }
    const char* end = body + length;
    std::string text(first, end);
    errno = 0;
    T parsed = ReadBack<T>(text.c_str());
    // Out of range: too large, or so small it reads as zero (a subnormal value is kept).
    if (errno == ERANGE && (parsed == 0 || std::isinf(parsed))) {
        return {end, std::errc::result_out_of_range};
    }
    value = parsed;
    return {end, std::errc()};
}

}  // namespace

std::to_chars_result ToChars(char* first, char* last, double value) { return Shortest(first, last, value); }
std::to_chars_result ToChars(char* first, char* last, float value) { return Shortest(first, last, value); }
std::from_chars_result FromChars(const char* first, const char* last, double& value) {
    return Read(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, float& value) { return Read(first, last, value); }

}  // namespace Engine
