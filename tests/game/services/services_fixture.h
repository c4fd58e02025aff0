#pragma once
// A headless engine with a fresh persistent folder, a wall clock the test sets, and the
// ad network simulator, the ad manager and the facade reset before and after.

#include <string>
#include <vector>

#include <corvantis/core/UpdateManagers.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/statics.h>
#include <platform/ads.h>
#include <platform/device.h>
#include <platform/reporting.h>
#include <platform/sinks.h>

#include <gtest/gtest.h>

#include "game/services/SDKTool.h"
#include "game/services/ServiceSettings.h"
#include "game/services/TesselAdmobManager.h"

#include "fresh_statics.h"
#include "test_support.h"

class ServicesTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kStart = 1700000000;  // seconds since 1970

    ServicesTest() {
        Engine::Paths::SetPersistentDataPath(dir.Path());
        Platform::Device::SetClockForTests([this] { return nowMs; });
    }
    ~ServicesTest() override { Platform::Device::SetClockForTests(nullptr); }

    // The delay is in seconds of engine time. A fill rate of 1.0 makes every load succeed and 0.0
    // makes every load fail.
    void Configure(double delay, double fillRate, bool threaded = false) {
        Platform::Ads::SimulatorSettings settings;
        settings.loadDelaySeconds = delay;
        settings.fillRate = fillRate;
        settings.callbackThread = threaded;
        Platform::Ads::Simulator::Configure(settings);
    }
    TesselAdmobManager& Manager(bool consent = true) {
        TesselAdmobManager::Initialize("ca-app-pub-0000000000000000~0000000000", consent);
        return *TesselAdmobManager::Instance();
    }
    void AdvanceSeconds(std::int64_t seconds) { nowMs += static_cast<double>(seconds) * 1000.0; }
    // Runs frames; callbacks from the simulator's thread are waited for after each one.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine.Step();
            // Waiting inside the loop keeps threaded runs repeatable: a callback is finished
            // before the next step begins.
            Platform::Ads::Simulator::WaitForCallbacks();
        }
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const auto& row : Platform::Reporting::ReadRows()) {
            // Other back-ends write to their own tables in the same store, and their rows would
            // shift the indexes the tests use.
            if (row.table == TesselAdmobManager::kReportTable) {
                rows.push_back(row.row);
            }
        }
        return rows;
    }
    // The action column of each row.
    std::vector<int> Actions() const {
        std::vector<int> actions;
        for (const std::string& row : Rows()) {
            // 8 is the length of "&action=", so `at` points to the first digit. In
            // "&action=101&ad_source=0" the text up to the next '&' is 101.
            auto at = row.find("&action=") + 8;
            actions.push_back(std::stoi(row.substr(at, row.find('&', at) - at)));
        }
        return actions;
    }

    TestSupport::FreshStatics statics;
    // Members are destroyed in reverse order, so the folder outlives the engine and the log.
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
    double nowMs = kStart * 1000.0;
};

// A whole report row as the manager writes it.
inline std::string Row(std::int64_t time, int scene, int action, int adSource = 0, int failure = 0, int reserve1 = 0,
                       int reserve2 = 0, const std::string& reserve3 = "", std::int64_t scene1 = 0, int cid = 0,
                       int completion = 0, int retryShow = 0) {
    // One time fills both uptime2 and player_time, and commercial, remove_ads and reserve4 are
    // fixed.
    auto n = [](auto v) { return std::to_string(v); };
    return "uptime2=" + n(time) + "&player_time=" + n(time) + "&scene=" + n(scene) + "&action=" + n(action) +
           "&ad_source=" + n(adSource) + "&commercial=1&failure=" + n(failure) +
           "&remove_ads=0&reserve1=" + n(reserve1) + "&reserve2=" + n(reserve2) + "&reserve3=" + reserve3 +
           "&reserve4=&scene1=" + n(scene1) + "&cid=" + n(cid) + "&completion=" + n(completion) +
           "&retry_show=" + n(retryShow);
}
