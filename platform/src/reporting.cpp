/*
 * Appends report rows to a sink file and reads them back, answers the device id for the SDK
 * utilities, and keeps the ad consent status in one atomic that the native bridge sets.
 */
#include <atomic>

#include <platform/device.h>
#include <platform/reporting.h>
#include <platform/sinks.h>

#include <nlohmann/json.hpp>

namespace Platform {

namespace Reporting {

void PostRow(const std::string& table, const std::string& row) {
    Sinks::Append(Sinks::kReportRowsFile, "reportData", {{"table", table}, {"row", row}});
}

std::vector<Row> ReadRows() {
    std::vector<Row> rows;
    for (const std::string& line : Sinks::ReadLines(Sinks::kReportRowsFile)) {
        // Parsing without exceptions turns a damaged line into a discarded value, which fails
        // is_object and is skipped.
        auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_object() && json.value("call", "") == "reportData") {
            rows.push_back({json.value("table", ""), json.value("row", "")});
        }
    }
    return rows;
}

}  // namespace Reporting

std::string TesselSDKUtils::GetDeviceId() const { return Device::UniqueIdentifier(); }

namespace {
// 0 never set, 1 false, 2 true.
std::atomic<int> gConsentStatus{0};
}  // namespace

std::optional<bool> AdConsentStatus() {
    int status = gConsentStatus.load();
    // Unset stays distinct from refused: 0 gives nullopt, 1 gives false.
    return status == 0 ? std::nullopt : std::optional<bool>(status == 2);
}
void ResetAdConsentStatusForTests() { gConsentStatus.store(0); }

namespace detail {
void SetAdConsentStatus(bool agreed) { gConsentStatus.store(agreed ? 2 : 1); }
}  // namespace detail

}  // namespace Platform
