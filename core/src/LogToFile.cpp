/*
 * Writes chosen log messages and uncaught exceptions to a text file per day, and passes the
 * messages on to a callback. InitLogCallback fills the type lists, hooks into the engine's log and
 * sets the folder; from then on logCallback filters by type, SaveToFile builds and appends the
 * entry, and logDiagle receives the same text. Uncaught exceptions come in by their own handler
 * and are written without passing through logCallback. The state is static, and an empty sFilePath
 * means that no file is written while messages still reach logDiagle.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include <corvantis/core/DLog.h>
#include <corvantis/core/LogToFile.h>
#include <corvantis/core/Text.h>
#include <engine/errors.h>
#include <engine/files.h>
#include <engine/paths.h>

namespace {

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// Picks out the logger's own frames so that GetStackTrace can leave them out. Comparing
// rfind(text, 0) with 0 tests for a prefix.
bool IsLoggingFrame(const Engine::StackFrame& frame) {
    Engine::FunctionName name = Engine::SplitFunctionName(frame.function);
    const std::string& scope = name.scope;
    return scope == "LogToFile" || scope == "DLog" || scope.rfind("Engine::PlatformLog", 0) == 0 ||
           scope.find("DebugLogHandler") != std::string::npos || frame.function.rfind("Engine::CaptureStack", 0) == 0;
}

}  // namespace

std::string LogToFile::NowText() {
    std::tm t = LocalNow();
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d %d:%02d:%02d %s", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, hour12,
                  t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
    return buffer;
}

void LogToFile::InitLogCallback() {
    if (sIsInit) {
        return;
    }
    sIsInit = true;
    for (LogType type : {LogType::Error, LogType::Assert, LogType::Exception}) {
        AddSaveToFileLogType(type);
    }
    for (LogType type : {LogType::Error, LogType::Assert, LogType::Exception}) {
        AddStackLogType(type);
    }
    // The type lists must be filled by now, since logCallback drops a message whose type it does
    // not find.
    sListener = Engine::PlatformLog::AddListener(&LogToFile::logCallback);
    Engine::PlatformLog::SetUnhandledExceptionHandler(&LogToFile::_OnUncaughtExceptionHandler);
    Engine::PlatformLog::InstallTerminateHook();

    // Without a log folder the game still runs; it only loses its log files.
    std::string folder = Engine::Paths::PersistentDataPath() + "/LogFile/";
    try {
        if (!Engine::Files::DirectoryExists(folder)) {
            Engine::Files::CreateDirectory(folder);
        }
        sFilePath = folder;
    } catch (const std::exception& e) {
        sFilePath.clear();
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, "File logging is off: " + std::string(e.what()));
        return;
    }
    SaveFile(GetNowLogName(), GetTitleStr());
}

void LogToFile::AddSaveToFileLogType(LogType type) {
    // emplace keeps an entry that is already there, so adding a type twice changes nothing. The
    // stored name becomes the prefix of the log entry.
    sSaveToFileLogTypeList.emplace(type, Engine::LogCategoryName(type));
}

void LogToFile::AddStackLogType(LogType type) { sStackLogTypeList.emplace(type, Engine::LogCategoryName(type)); }

void LogToFile::logCallback(const std::string& log, const std::string& stackTrace, LogType type) {
    auto it = sSaveToFileLogTypeList.find(type);
    if (it == sSaveToFileLogTypeList.end()) {
        return;
    }
    std::string entry = SaveToFile(it->second, log, stackTrace, type);
    if (logDiagle) {
        logDiagle(entry);
    }
}

std::string LogToFile::SaveToFile(const std::string& prefix, const std::string& content, const std::string& callstack,
                                  LogType type) {
    // content is joined on outside Format, so braces in a message are not read as placeholders.
    std::string entry = "[" + prefix + "] " + Corvantis::Format("[{0}] ", NowText()) + content + "\n";
    if (sStackLogTypeList.count(type) != 0) {
        entry += callstack + "\n";
    }
    if (!sFilePath.empty()) {
        SaveFile(GetNowLogName(), entry);
    }
    // Returned whether or not it was saved, because logDiagle gets it even without a log folder.
    return entry;
}

std::string LogToFile::GetNowLogName() {
    // The date is read anew for each name, so a run that passes midnight goes on in a new file.
    std::tm t = LocalNow();
    return GetLogName(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::string LogToFile::GetLogName(int year, int month, int day) {
    return Corvantis::Format("{0}/log_{1}_{2}_{3}.log", sFilePath, year, month, day);
}

std::string LogToFile::GetTagStr(int len, const std::string& tag) {
    std::string out;
    for (int i = 0; i < len; ++i) {
        out += tag;
    }
    return out;
}

std::string LogToFile::GetTitleStr() {
    return GetTitleStr(
        {Corvantis::Format("* 时间:{0} ", NowText()), Corvantis::Format("* 文件:{0} ", GetNowLogName())});
}

// Frames the items in a box of stars wide enough for the longest. For 40 units, d = 14 and n = 8,
// so the header is h = 8 + 27 + 8 = 43 wide; m = 15, and the footer is 15 + 13 + 15 = 43 before
// its last space. Adding (d + 2) % 2 rounds an odd sum up, so d = 13 gives n = 8 as well.
std::string LogToFile::GetTitleStr(const std::vector<std::string>& items) {
    constexpr int kHeadLength = 27;  // " Application Start Message "
    constexpr int kEndLength = 13;   // " Message End "
    int maxLen = 0;
    for (const std::string& item : items) {
        maxLen = std::max(maxLen, static_cast<int>(Corvantis::Utf16Length(item)));
    }
    int d = std::abs(maxLen + 1 - kHeadLength);
    int n = (d + 2 + ((d + 2) % 2)) / 2;
    std::string header =
        Corvantis::Format("{0}{1}{2}", GetTagStr(n, "*"), " Application Start Message ", GetTagStr(n, "*"));
    int h = 2 * n + kHeadLength;
    int m = (h - kEndLength) / 2;
    std::string footer = Corvantis::Format("{0}{1}{2} ", GetTagStr(m, "*"), " Message End ", GetTagStr(m, "*"));

    std::string block = "\n" + header + "\n";
    for (const std::string& item : items) {
        // The closing star ends the row at h - 2 units, two short of the header. The two Chinese
        // characters in each standard item take double width in a fixed-width font, which makes up
        // the difference.
        int fill = h - static_cast<int>(Corvantis::Utf16Length(item)) - 3;
        block += item + Spaces(static_cast<std::size_t>(std::max(fill, 0))) + "*\n";
    }
    block += footer + "\n";
    return block;
}

void LogToFile::SaveFile(const std::string& path, const std::string& contents) {
    try {
        Engine::Files::AppendAllText(path, contents);
    } catch (...) {
        // A full disk or a missing permission must not take the game down with it.
    }
}

std::string LogToFile::FormatExceptionFrames(const std::vector<Engine::StackFrame>& frames) {
    std::string report;
    for (const Engine::StackFrame& frame : frames) {
        Engine::FunctionName name = Engine::SplitFunctionName(frame.function);
        std::string type =
            name.scope.substr(name.scope.rfind("::") == std::string::npos ? 0 : name.scope.rfind("::") + 2);
        report += Corvantis::Format("{0}.{1}", type, name.name);
        if (name.parameters.empty()) {
            report += " () ";
        } else {
            report += " (";
            for (std::size_t i = 0; i < name.parameters.size(); ++i) {
                report += (i ? ", " : "") + name.parameters[i];
            }
            report += ") ";
        }
        std::string file = frame.file;
        // The lower-case copy has the same length as file, so a position found in it can cut file
        // itself, which keeps its case: "C:\p\Assets\x.cpp" ends up as "/Assets/x.cpp".
        std::string lower = file;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!file.empty() && lower != "unknown") {
            std::replace(file.begin(), file.end(), '\\', '/');
            std::replace(lower.begin(), lower.end(), '\\', '/');
            std::size_t at = lower.find("/assets/");
            if (at == std::string::npos) {
                at = lower.find("assets/");
            }
            if (at != std::string::npos && at > 0) {
                file = file.substr(at);
            }
            report += Corvantis::Format("(at {0}:{1})", file, frame.line);
        }
        report += "\n";
    }
    return report;
}

std::string LogToFile::GetHandleExceptionString(const std::exception_ptr& e, const std::string& message) {
    if (!e) {
        return {};
    }
    std::string type = "unknown exception";
    std::string text;
    std::vector<Engine::StackFrame> frames;
    // Rethrowing gives access to the object behind the exception_ptr. Engine::Error is caught
    // ahead of std::exception because it brings its own frames; a thrown value of neither kind
    // leaves the type as "unknown exception" with no text.
    try {
        std::rethrow_exception(e);
    } catch (const Engine::Error& error) {
        type = Engine::ExceptionTypeName(error);
        text = error.what();
        frames = error.Frames();
    } catch (const std::exception& error) {
        type = Engine::ExceptionTypeName(error);
        text = error.what();
    } catch (...) {
    }
    std::string report = type + "\n";
    report += message.empty() ? text : Corvantis::Format("{0}{1}***{2}", text, "\n", message);
    report += "\n";
    report += FormatExceptionFrames(frames);
    return report;
}

void LogToFile::_OnUncaughtExceptionHandler(const std::exception_ptr& e) {
    if (!e) {
        return;
    }
    std::string report = GetHandleExceptionString(e, "-LogToFile-");
    // The exception may have escaped without unwinding (std::terminate): the current
    // stack then still shows where it was thrown.
    std::string stack = GetStackTrace();
    // Reports from several threads are written one after another. The report and the stack are
    // built before this point, so the lock covers little more than the write.
    std::lock_guard lock(sExceptionMutex);
    if (sFilePath.empty()) {
        return;
    }
    SaveFile(GetNowLogName(), "[Exception] " + Corvantis::Format("[{0}] ", NowText()) + report + stack + "\n");
}

std::string LogToFile::GetStackTrace() {
    std::string out;
    for (const Engine::StackFrame& frame : Engine::CaptureStack(1)) {
        if (frame.function.empty() || IsLoggingFrame(frame)) {
            continue;
        }
        Engine::FunctionName name = Engine::SplitFunctionName(frame.function);
        std::string params;
        for (std::size_t i = 0; i < name.parameters.size(); ++i) {
            params += (i ? "," : "") + name.parameters[i];
        }
        out += "         *" + Corvantis::Format("{0}:{1}({2})(line:{3})", name.scope, name.name, params, frame.line) +
               "\n";
    }
    return out;
}

void LogToFile::ResetForTests() {
    // The listener goes before the lists it reads are cleared. 0 stands for no listener, and
    // clearing sIsInit below lets InitLogCallback run again.
    if (sListener != 0) {
        Engine::PlatformLog::RemoveListener(sListener);
        sListener = 0;
    }
    Engine::PlatformLog::SetUnhandledExceptionHandler(nullptr);
    sIsInit = false;
    sFilePath.clear();
    sStackLogTypeList.clear();
    sSaveToFileLogTypeList.clear();
    logDiagle = nullptr;
}
