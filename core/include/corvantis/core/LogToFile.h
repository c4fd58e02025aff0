#pragma once
// LogToFile: appends the main thread's Error, Assert and Exception entries, with their
// call stacks, to one file per day under <persistent>/LogFile/, and records exceptions
// that nothing caught (on any thread) in the same file.

#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <engine/platform_log.h>
#include <engine/stack_trace.h>
#include <engine/statics.h>

class LogToFile {
public:
    using LogType = Engine::LogCategory;

    static void InitLogCallback();
    static void AddSaveToFileLogType(LogType type);
    static void AddStackLogType(LogType type);
    static void logCallback(const std::string& log, const std::string& stackTrace, LogType type);
    static std::string SaveToFile(const std::string& prefix, const std::string& content, const std::string& callstack,
                                  LogType type);
    static std::string GetNowLogName();
    static std::string GetLogName(int year, int month, int day);
    static std::string GetTitleStr();
    // The title block around the given item lines (lengths in UTF-16 code units).
    static std::string GetTitleStr(const std::vector<std::string>& items);
    static std::string GetTagStr(int len, const std::string& tag);
    // Appends as UTF-8, creating the file; failures are swallowed.
    static void SaveFile(const std::string& path, const std::string& contents);
    // The report of an exception that nothing caught: its type, its message (with the
    // tag when one is given) and its frames, one line each.
    static std::string GetHandleExceptionString(const std::exception_ptr& e, const std::string& message);
    // The report lines of one set of frames.
    static std::string FormatExceptionFrames(const std::vector<Engine::StackFrame>& frames);
    static void _OnUncaughtExceptionHandler(const std::exception_ptr& e);
    // The current call stack in the framework's own format, logging frames left out.
    static std::string GetStackTrace();

    // The folder of the log files ("" while file logging is off), ends with "/".
    static const std::string& FilePath() { return sFilePath; }
    static bool IsInit() { return sIsInit; }
    // The on-screen log window receives every captured entry once it exists.
    using WindowSink = std::function<void(const std::string& entry)>;
    static void SetWindowSink(WindowSink sink) { logDiagle = std::move(sink); }
    static bool HasWindow() { return static_cast<bool>(logDiagle); }
    // Turns the on-screen log window on: a scene object "LogWindow" that survives scene
    // changes, receiving every captured entry from now on. Nothing while one exists.
    // (Defined with the window, in LogWindow.cpp.)
    static void InitLogWindow();

    // Date and time in the default general form "M/d/yyyy h:mm:ss AM".
    static std::string NowText();

    // For tests: forget the installed callback so that InitLogCallback runs again.
    static void ResetForTests();
    // Registered with the one list of process-wide resets, wherever this holder is used.
    static inline const Engine::Statics::ResetHook sResetHook{"LogToFile", Engine::Statics::ResetRank::Settings,
                                                              &LogToFile::ResetForTests};

private:
    static inline std::string sFilePath;
    static inline bool sIsInit = false;
    static inline std::map<LogType, std::string> sStackLogTypeList;
    static inline std::map<LogType, std::string> sSaveToFileLogTypeList;
    static inline WindowSink logDiagle;
    static inline Engine::PlatformLog::ListenerId sListener = 0;
    // Uncaught exceptions may arrive on any thread at the same time.
    static inline std::mutex sExceptionMutex;
};
