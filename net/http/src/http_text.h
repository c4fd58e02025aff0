#pragma once
// Small text helpers the HTTP sources of every platform share.

#include <cstdint>
#include <optional>
#include <string_view>

#include <corvantis/net/HttpTransfer.h>

namespace Corvantis::NetTool::detail {

// Whether `text` begins with `prefix`, which is given in lower case, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Without the blanks (and line ends) around it.
std::string_view Trim(std::string_view text);
// A whole, non-negative decimal number (blanks around it allowed).
bool ParseInt(std::string_view text, std::int64_t& out);
// A Content-Range value: "bytes 100-199/1000" or "bytes 100-199/*".
std::optional<HttpContentRange> ParseContentRange(std::string_view value);

}  // namespace Corvantis::NetTool::detail
