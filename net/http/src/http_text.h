#pragma once
// Small text helpers the HTTP sources of every platform share.

#include <string_view>

namespace Corvantis::NetTool::detail {

// Whether `text` begins with `prefix`, which is given in lower case, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace Corvantis::NetTool::detail
