#pragma once
// The typed error family that engine and framework code raise where a caller broke a
// rule. Each error keeps the call stack of the place that raised it, so reports written
// by the log can show where it came from.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <engine/stack_trace.h>

namespace Engine {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);
    // The frames of the place that raised the error, looked up on first use (raising
    // stays cheap: only the return addresses are taken then).
    const std::vector<StackFrame>& Frames() const;

private:
    struct LazyFrames;
    std::shared_ptr<LazyFrames> mFrames;  // shared: exceptions are copied when thrown
};

// A required argument was missing (none where a value is needed).
class ArgumentNullError : public Error {
    using Error::Error;
};
// An argument had the wrong kind or an unusable value.
class ArgumentError : public Error {
    using Error::Error;
};
// An index or count outside its valid range.
class ArgumentOutOfRangeError : public Error {
    using Error::Error;
};
// The object is not in a state in which the operation is allowed.
class InvalidOperationError : public Error {
    using Error::Error;
};
// A reference that is none (or whose object was destroyed) was used.
class NullReferenceError : public Error {
    using Error::Error;
};
// A value does not fit its type or its buffer.
class OverflowError : public Error {
    using Error::Error;
};
// Text that does not spell a value of the expected kind.
class FormatError : public Error {
    using Error::Error;
};
// A map was read at a key it does not hold.
class KeyNotFoundError : public Error {
    using Error::Error;
};
// Reading past the end of a stream or buffer.
class EndOfStreamError : public Error {
    using Error::Error;
};
// A file or folder operation failed.
class IoError : public Error {
    using Error::Error;
};

// "Type: message" for any exception, with the demangled type name.
std::string DescribeException(const std::exception& e);
// The same for an exception held in a pointer; "unknown exception" for non-std types.
std::string DescribeException(const std::exception_ptr& e);
// The demangled dynamic type name of an exception object.
std::string ExceptionTypeName(const std::exception& e);

}  // namespace Engine
