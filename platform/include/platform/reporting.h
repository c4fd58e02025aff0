#pragma once
// The publisher's reporting service and its SDK bridge component. Rows posted into a
// named table are appended to the report sink (one JSON line per row: table and row text).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <engine/component.h>

namespace Platform {

namespace Reporting {
// What the reporting class's static "reportData" does.
void PostRow(const std::string& table, const std::string& row);
struct Row {
    std::string table;
    std::string row;
    bool operator==(const Row&) const = default;
};
// Every row posted so far, read back from the sink file.
std::vector<Row> ReadRows();
}  // namespace Reporting

// The publisher's SDK bridge: a component on a scene object the game chooses.
class TesselSDKUtils : public Engine::Component {
public:
    std::string GetDeviceId() const;
    void ReportData(const std::string& table, const std::string& row) const { Reporting::PostRow(table, row); }
};

// The last consent status handed to the consent bridge's "setAdmobConsentStatus", or
// nothing when it was never called.
std::optional<bool> AdConsentStatus();
void ResetAdConsentStatusForTests();

}  // namespace Platform
