#pragma once
// What the socket clients throw when a socket call fails on a worker, and how they name
// the error being handled when they log it or pass it on in a notice.

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include <engine/errors.h>

namespace Corvantis::NetTool {

// A failed socket call, with the system's text.
class SocketError : public Engine::Error {
public:
    using Engine::Error::Error;
};

// Throws SocketError with the system's text of `error`, followed by what the call was
// about ("Connection refused (127.0.0.1:9)") when that is given.
[[noreturn]] inline void ThrowSocketError(int error, const std::string& about = "") {
    std::string text = std::strerror(error);
    throw SocketError(about.empty() ? text : text + " (" + about + ")");
}

// The text of the exception being handled, for a log line or a notice.
inline std::string CurrentErrorText() { return Engine::DescribeException(std::current_exception()); }

}  // namespace Corvantis::NetTool
