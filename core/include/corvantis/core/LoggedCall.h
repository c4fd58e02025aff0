#pragma once
// Runs a callback whose failure must go no further than the log: what it raises is logged
// as an error, "<what>: <message>", and the caller goes on.

#include <exception>
#include <string>

#include <corvantis/core/DLog.h>

namespace Corvantis {

template <class Call>
void CallLoggingErrors(const char* what, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        DLog::LogError(std::string(what) + ": " + e.what());
    } catch (...) {
        DLog::LogError(std::string(what) + ": an unknown error");
    }
}

}  // namespace Corvantis
