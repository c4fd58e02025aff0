#pragma once
// Where the SDK stand-ins write what they were told: one JSON object per line, appended
// to a ".jsonl" file in the persistent folder. Secrets handed to an SDK (app keys, ids)
// are never written; a record says only that one was set.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Platform::Sinks {

inline constexpr const char* kGameAnalyticsFile = "analytics_game.jsonl";
inline constexpr const char* kKeyValueAnalyticsFile = "analytics_kv.jsonl";
inline constexpr const char* kReportRowsFile = "report_rows.jsonl";
inline constexpr const char* kAttributionFile = "attribution.jsonl";
inline constexpr const char* kCrashReporterFile = "crash_reporter.jsonl";
inline constexpr const char* kCrashLogFile = "crash_reports.log";

using FieldValue =
    std::variant<std::string, std::int64_t, double, bool, std::vector<std::pair<std::string, std::string>>>;
using Fields = std::vector<std::pair<std::string, FieldValue>>;

// The file's full path in the persistent folder.
std::string PathOf(const std::string& fileName);
// Appends {"call": call, fields...} as one line. Failures go to the platform log as
// warnings: a stand-in never stops the game.
void Append(const std::string& fileName, const std::string& call, const Fields& fields = {});
// The lines of a sink file (empty when it does not exist), for tests and tools.
std::vector<std::string> ReadLines(const std::string& fileName);

}  // namespace Platform::Sinks
