#pragma once
// The build settings of the services: app ids, keys and ad unit ids. Hand them to the
// SDKs only; never log, print or store them. Tests may replace them.

#include <string>

namespace ServiceSettings {

struct Values {
    std::string adAppId;
    std::string interstitialUnitId;
    std::string rewardedUnitId;
    std::string bannerUnitId;
    std::string gameAnalyticsKey;
    std::string keyValueAnalyticsKey;
    std::string attributionDevKey;
    std::string crashAppId;
    std::string crashAppKey;
    std::string packageName;
};

const Values& Get();
// The values the build was configured with.
Values BuildValues();
void SetForTests(const Values& values);

// The attribution SDK's callback-receiving scene object.
inline constexpr const char* kAttributionCallbackObject = "AttributionCallbacks";

}  // namespace ServiceSettings
