// The analytics facade: start-up of the back-ends, fan-out orders, and what each
// back-end hands its SDK stand-in (read back from the sink files).

#include <platform/sinks.h>

#include <nlohmann/json.hpp>

#include "game/services/SDKBase.h"

#include "services_fixture.h"

namespace {

using SDKToolSpace::EventLevelType;
using SDKToolSpace::EventValue;

// Back-ends that only note which of them was reached.
std::vector<std::string>* gOrder = nullptr;
// These types replace only the two event methods and inherit the rest. The overrides dereference
// gOrder, so it must point to a live vector before an event reaches one of them.
struct NotedUm : SDKToolSpace::UMSdk {
    void Event(const std::string& id, const EventValue&) override { gOrder->push_back("umeng:" + id); }
    void EventLevel(std::int32_t, EventLevelType, const EventValue&) override { gOrder->push_back("umeng:level"); }
};
struct NotedMta : SDKToolSpace::SDKMta {
    void Event(const std::string& id, const EventValue&) override { gOrder->push_back("mta:" + id); }
    void EventLevel(std::int32_t, EventLevelType, const EventValue&) override { gOrder->push_back("mta:level"); }
};
struct NotedLedra : SDKToolSpace::SDKLedra {
    void Event(const std::string& id, const EventValue&) override { gOrder->push_back("ledra:" + id); }
    void EventLevel(std::int32_t, EventLevelType, const EventValue&) override { gOrder->push_back("ledra:level"); }
};

class SDKToolTest : public ServicesTest {
protected:
    // The back-ends are owned by static members of the facade, so putting new objects there
    // redirects every later facade call without InitSDK having run.
    void InstallNotedBackEnds() {
        gOrder = &order;
        SDKTool::umsdk = std::make_unique<NotedUm>();
        SDKTool::mtatool = std::make_unique<NotedMta>();
        SDKTool::ledra = std::make_unique<NotedLedra>();
    }
    // A derived destructor runs before the members and the base are destroyed, so the pointer is
    // cleared while `order` still exists.
    ~SDKToolTest() override { gOrder = nullptr; }
    // Reads a sink file as one JSON value per line, in the order written. A line that is not valid
    // JSON makes parse throw, which fails the test.
    static std::vector<nlohmann::json> Lines(const char* file) {
        std::vector<nlohmann::json> lines;
        for (const std::string& line : Platform::Sinks::ReadLines(file)) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
    std::vector<std::string> order;
};

TEST_F(SDKToolTest, EventsAndLevelEventsReachTheBackEndsInTheirOwnOrders) {
    InstallNotedBackEnds();
    SDKTool::Event("AppInit", "");
    EXPECT_EQ(order, (std::vector<std::string>{"umeng:AppInit", "mta:AppInit"}));  // default mask: no ledra
    order.clear();
    // The mask has one bit for each back-end. 7 is binary 111, which adds the ledra bit that the
    // default leaves out.
    SDKTool::useSDKEvent = 7;
    SDKTool::Event("AdShow", std::nullopt);
    SDKTool::EventLevel(3, EventLevelType::enter, "enter=1");
    // Ledra comes last for plain events but ahead of mta for level events. The two fan-outs are
    // separate sequences, and reordering either one breaks this expectation.
    EXPECT_EQ(order, (std::vector<std::string>{"umeng:AdShow", "mta:AdShow", "ledra:AdShow", "umeng:level",
                                               "ledra:level", "mta:level"}));
}

TEST_F(SDKToolTest, InitSdkStartsEveryServiceWithoutWritingItsKeys) {
    // No frame is run in this test, so the three loads stay pending and no load result mixes with
    // the start-up rows checked below.
    Configure(1.0, 1.0);
    Engine::GameObject& target = Engine::CreateGameObject("StartApp");
    EXPECT_TRUE(SDKTool::InitSDK(target));
    ASSERT_NE(TesselAdmobManager::Instance(), nullptr);
    EXPECT_NE(target.GetComponent<Platform::TesselSDKUtils>(), nullptr);
    // The first three requests: interstitial, rewarded video, banner.
    EXPECT_EQ(Actions(), (std::vector<int>{101, 8, 101, 8, 101, 8}));

    auto game = Lines(Platform::Sinks::kGameAnalyticsFile);
    ASSERT_EQ(game.size(), 3u);
    EXPECT_EQ(game[0]["call"], "Start");
    EXPECT_EQ(game[0]["channel"], "selfTest");
    // The sink records only that a key was given, as a boolean, so the key itself stays out of the
    // file.
    EXPECT_EQ(game[0]["appKey_set"], true);
    EXPECT_EQ(game[2]["userId"], Platform::Device::UniqueIdentifier());
    auto kv = Lines(Platform::Sinks::kKeyValueAnalyticsFile);
    ASSERT_EQ(kv.size(), 6u);
    EXPECT_EQ(kv[3]["strategy"], 1);
    // No id or key of the build appears in any sink file.
    const ServiceSettings::Values& secrets = ServiceSettings::Get();
    for (const char* file : {Platform::Sinks::kGameAnalyticsFile, Platform::Sinks::kKeyValueAnalyticsFile,
                             Platform::Sinks::kAttributionFile, Platform::Sinks::kReportRowsFile}) {
        for (const std::string& line : Platform::Sinks::ReadLines(file)) {
            for (const std::string& secret : {secrets.adAppId, secrets.interstitialUnitId, secrets.gameAnalyticsKey,
                                              secrets.keyValueAnalyticsKey, secrets.attributionDevKey}) {
                // Each value searched for has to be non-empty, because find returns position 0 for
                // an empty string and the check would then fail on every line.
                EXPECT_EQ(line.find(secret), std::string::npos) << file;
            }
        }
    }
    // The captured log is a second place where an id could end up, so it is searched for the app
    // id and the banner unit as well.
    for (const auto& entry : log.Entries()) {
        EXPECT_EQ(entry.text.find(secrets.adAppId), std::string::npos);
        EXPECT_EQ(entry.text.find(secrets.bannerUnitId), std::string::npos);
    }
}

TEST_F(SDKToolTest, AFailingServiceIsReportedAndTheOthersStillStart) {
    // The consent bridge of the platform fails: the ad manager's set-up raises.
    Platform::NativeBridge::Register(
        Platform::ClassPaths::kConsentBridge, "setAdmobConsentStatus",
        [](const Platform::BoxedArgs&) -> Platform::Boxed { throw Platform::NativeCallError("bridge down"); });
    Engine::GameObject& target = Engine::CreateGameObject("StartApp");
    // The exception does not leave InitSDK. It turns into a false result and an error entry
    // holding the exception's text, and the analytics back-ends are in place all the same.
    EXPECT_FALSE(SDKTool::InitSDK(target));
    EXPECT_NE(SDKTool::umsdk, nullptr);
    EXPECT_NE(SDKTool::mtatool, nullptr);
    // A set-up that raises must not leave a half-made manager behind, since callers take a
    // non-null Instance() as ready for use.
    EXPECT_EQ(TesselAdmobManager::Instance(), nullptr);
    bool reported = false;
    for (const auto& entry : log.Entries()) {
        reported |= entry.category == Engine::LogCategory::Error && entry.text.find("bridge down") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    Platform::NativeBridge::Register(Platform::ClassPaths::kConsentBridge, "setAdmobConsentStatus",
                                     [](const Platform::BoxedArgs&) -> Platform::Boxed { return {}; });
}

TEST_F(SDKToolTest, KeyValuePairsAreSplitAndTrimmed) {
    struct Case {
        EventValue value;
        std::map<std::string, std::string> pairs;
    } cases[] = {
        {" level = 3 & enter= 1 ", {{"level", "3"}, {"enter", "1"}}},
        {"enter=1", {{"enter", "1"}}},
        {"a=1=2", {{"a", "1"}}},
        {"", {}},
        {std::nullopt, {}},
        {"novalue&b=2", {{"b", "2"}}},
        {"k=1&k=2", {{"k", "2"}}},
    };
    for (const Case& c : cases) {
        // The text is cut at each '&' and every piece at '='. So "a=1=2" keeps the first two parts
        // and drops the 2, "novalue" has no '=' and is skipped, and a repeated key keeps its last
        // value: "k=1&k=2" gives k = 2. Spaces around keys and values are removed.
        EXPECT_EQ(SDKToolSpace::SDKMta::ParsePairs(c.value), c.pairs) << c.value.value_or("(none)");
    }
}

TEST_F(SDKToolTest, BackEndsSendWhatTheirSdksExpect) {
    Engine::GameObject& target = Engine::CreateGameObject("StartApp");
    SDKTool::umsdk = std::make_unique<SDKToolSpace::UMSdk>();
    SDKTool::mtatool = std::make_unique<SDKToolSpace::SDKMta>();
    SDKTool::ledra = std::make_unique<SDKToolSpace::SDKLedra>();
    SDKTool::ledra->InitSDK(target);
    // The assignment comes after InitSDK so that it replaces whatever table map is there by then.
    // Level events are looked up by the level number as text, here "3".
    SDKTool::ledra->event2TableMap = {{"3", "level_report"}};
    SDKTool::useSDKEvent = 7;
    SDKTool::EventLevel(3, EventLevelType::enter, "enter=1");
    SDKTool::EventLevel(3, EventLevelType::goOut, "enter=4");
    SDKTool::Event("VideoShow", std::nullopt);  // no table for it: the reporting service gets nothing

    auto game = Lines(Platform::Sinks::kGameAnalyticsFile);
    // Of the three calls, entering the level becomes StartLevel and the plain event is sent under
    // its own id.
    ASSERT_EQ(game.size(), 2u);  // goOut sends nothing
    EXPECT_EQ(game[0]["call"], "StartLevel");
    EXPECT_EQ(game[0]["level"], "3");
    EXPECT_EQ(game[1]["eventId"], "VideoShow");
    auto kv = Lines(Platform::Sinks::kKeyValueAnalyticsFile);
    // This back-end sends all three calls, the goOut one included. Level events use the level
    // number as their id, and an event without a value is sent with an empty object rather than
    // with null.
    ASSERT_EQ(kv.size(), 3u);
    EXPECT_EQ(kv[0]["eventId"], "3");
    EXPECT_EQ(kv[0]["properties"], (nlohmann::json{{"enter", "1"}}));
    EXPECT_EQ(kv[2]["properties"], nlohmann::json::object());
    auto rows = Platform::Reporting::ReadRows();
    // Both level events find the table for "3", whatever their type, so three calls leave two
    // rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              (Platform::Reporting::Row{"level_report", "uptime=" + std::to_string(kStart) + "&cid=3enter=1"}));
}

}  // namespace
