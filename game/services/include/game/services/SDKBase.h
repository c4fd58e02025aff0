#pragma once
// The analytics back-ends behind SDKTool: one class per service, sharing SDKBase, whose
// operations do nothing unless a back-end overrides them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <engine/game_object.h>
#include <engine/object.h>
#include <platform/reporting.h>

namespace SDKToolSpace {

enum class EventLevelType : std::int32_t { enter = 1, finish = 2, failure = 3, goOut = 4, normal = 5 };

// An event's value; none is not the same as "".
using EventValue = std::optional<std::string>;

class SDKBase {
public:
    virtual ~SDKBase() = default;
    virtual void InitSDK(Engine::GameObject& /*target*/) {}
    virtual std::optional<std::string> GetDeviceInfo() { return std::nullopt; }
    virtual void CustomEvent(const std::string& /*eventId*/, const std::map<std::string, std::string>& /*dict*/) {}
    virtual void Event(const std::string& /*eventId*/, const EventValue& /*value*/) {}
    virtual void EventLevel(std::int32_t /*id*/, EventLevelType /*enterType*/, const EventValue& /*data*/) {}
    virtual void SetUserLevel(std::int32_t /*level*/) {}
    virtual void OnQuite() {}
    virtual void OnPause() {}
    virtual void onResume() {}
    virtual void OnFocus(bool /*nowFocus*/) {}
};

// The game-analytics SDK.
class UMSdk : public SDKBase {
public:
    void InitSDK(Engine::GameObject& target) override;
    std::optional<std::string> GetDeviceInfo() override;
    void Event(const std::string& eventId, const EventValue& value) override;
    void EventLevel(std::int32_t id, EventLevelType enterType, const EventValue& data) override;
    void SetUserLevel(std::int32_t level) override;
    void OnQuite() override;
    void OnPause() override;
    void onResume() override;
};

// The key/value analytics SDK.
class SDKMta : public SDKBase {
public:
    void InitSDK(Engine::GameObject& target) override;
    std::optional<std::string> GetDeviceInfo() override;
    void CustomEvent(const std::string& eventId, const std::map<std::string, std::string>& dict) override;
    void Event(const std::string& eventId, const EventValue& value) override;
    void EventLevel(std::int32_t id, EventLevelType enterType, const EventValue& data) override;

    // The pairs of an event value "k1=v1&k2=v2", trimmed. A piece without '=' is
    // skipped; a repeated key keeps its last value.
    static std::map<std::string, std::string> ParsePairs(const EventValue& value);
};

// The publisher's reporting service, through its SDK bridge component.
class SDKLedra : public SDKBase {
public:
    static constexpr const char* kFocusTable = "veer_games_focus";

    void InitSDK(Engine::GameObject& target) override;
    std::optional<std::string> GetDeviceInfo() override;
    void Event(const std::string& eventId, const EventValue& value) override;
    void EventLevel(std::int32_t id, EventLevelType enterType, const EventValue& data) override;
    void OnFocus(bool nowFocus) override;

    // Event id, or level number in decimal, to report table.
    std::map<std::string, std::string> event2TableMap;
    Engine::Ref<Platform::TesselSDKUtils> sdkScript;
    float focusTime = 0;

private:
    void Report(const std::string& key, const std::string& row);
};

// Whole seconds since 1970-01-01 UTC, the fraction cut off.
std::int64_t GetUnixTime();

}  // namespace SDKToolSpace
