#pragma once
// A raw look at a zip archive's directory, for what the zip reader cannot report: the
// reader ends an entry name at its first NUL byte, so a name holding one would be
// extracted under a shortened name instead of being refused.

#include <istream>
#include <optional>
#include <string>

namespace Corvantis::UnZip {

// The first entry name (central directory or local header) that holds a NUL byte, shown
// with "\0" in its place; nothing when there is none or the stream is no seekable zip.
// Leaves the stream at its start.
std::optional<std::string> FindNameWithNul(std::istream& in);

}  // namespace Corvantis::UnZip
