#pragma once
// The few C++20 library facilities the project uses that not every standard library it is
// built with has (the web build's libc++ lacks <coroutine>, std::bit_cast,
// std::make_unique_for_overwrite and the floating-point to_chars/from_chars). Code uses
// these names; each is the standard facility itself where the library has one.
//
// ToChars of a float or double gives the shortest text that reads back to the same value,
// in the plain form std::to_chars gives (fixed or scientific, whichever is shorter, "inf",
// "nan"); FromChars reads a number in the general form std::from_chars reads ("12.5",
// "-1e-3", "inf"; no leading blanks or '+'). Both give the same bytes on every platform.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <memory>
#include <system_error>
#include <type_traits>

#if __has_include(<coroutine>)
#include <coroutine>
namespace Engine::Coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace Engine::Coro
#else
#include <experimental/coroutine>
namespace Engine::Coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace Engine::Coro
#endif

namespace Engine {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To BitCast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

// An array whose elements are left uninitialised (the caller writes them before reading).
template <class T>
requires std::is_unbounded_array_v<T> std::unique_ptr<T> MakeUniqueForOverwrite(std::size_t size) {
    return std::unique_ptr<T>(new std::remove_extent_t<T>[size]);
}

std::to_chars_result ToChars(char* first, char* last, double value);
std::to_chars_result ToChars(char* first, char* last, float value);
std::from_chars_result FromChars(const char* first, const char* last, double& value);
std::from_chars_result FromChars(const char* first, const char* last, float& value);

template <std::integral T>
requires(!std::is_same_v<T, bool>) std::to_chars_result ToChars(char* first, char* last, T value, int base = 10) {
    return std::to_chars(first, last, value, base);
}
template <std::integral T>
requires(!std::is_same_v<T, bool>) std::from_chars_result
    FromChars(const char* first, const char* last, T& value, int base = 10) {
    return std::from_chars(first, last, value, base);
}

}  // namespace Engine
