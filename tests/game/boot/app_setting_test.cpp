// The tuning settings read from settings text and from the settings resource.

#include <engine/files.h>
#include <engine/paths.h>
#include <engine/resources.h>

#include <gtest/gtest.h>

#include "game/boot/AppSetting.h"

#include "fresh_statics.h"
#include "test_support.h"

namespace {

class AppSettingTest : public ::testing::Test {
protected:
    // The settings are static, so each test starts from their defaults and leaves no changed value
    // to the next one.
    TestSupport::FreshStatics statics;
    // Looks through the whole log for an Error entry containing the text, so entries from earlier
    // steps count too until the log is cleared.
    bool LoggedError(const std::string& part) const {
        for (const auto& entry : log.Entries()) {
            if (entry.category == Engine::LogCategory::Error && entry.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    TestSupport::LogCapture log;
};

TEST_F(AppSettingTest, LinesOverrideTheirSettingsUpToTheFirstEmptyLine) {
    // Each row gives both settings, even when its text sets just one. The defaults are 300 and 30,
    // so seeing them means the line was not applied: minrevgold=500 leaves 300.
    struct Case {
        const char* text;
        int minRevGold;
        float ADMaxTime;
    } cases[] = {
        {"  minRevGold \t=  500  \n", 500, 30},                      // key and value trimmed
        {"minrevgold=500\n", 300, 30},                               // keys are case-sensitive
        {"ADMaxTime=12.5\n\nminRevGold=500\n", 300, 12.5f},          // after the empty line: not read
        {"\xEF\xBB\xBFminRevGold=42\r\nADMaxTime=1e1\r\n", 42, 10},  // byte-order mark, CRLF
        {"minRevGold=7=8\rADMaxTime=+3", 7, 3},                      // after a second '=': ignored; CR ends a line
        {"unknown=5\nminRevGold=9", 9, 30},                          // unknown keys are ignored
    };
    for (const Case& c : cases) {
        TestSupport::FreshStatics fresh;  // every setting at its default
        AppSetting::InitFromText(c.text);
        EXPECT_EQ(AppSetting::minRevGold, c.minRevGold) << c.text;
        EXPECT_EQ(AppSetting::ADMaxTime, c.ADMaxTime) << c.text;
    }
    // The log is not cleared between rows, so this covers them all: unknown keys and text after
    // the empty line raise no error.
    EXPECT_FALSE(LoggedError("AppSetting"));
}

TEST_F(AppSettingTest, MalformedLinesAreSkippedWithAnErrorNamingThem) {
    // Each bad line stands before a good one. A number must be whole and in range: 12abc does not
    // count as 12, 99999999999 is beyond a 32-bit integer, and nan is refused for a float.
    struct Case {
        const char* text;
        const char* named;
    } cases[] = {
        {"minRevGold 500\nmaxGoldRevCount=3\n", "minRevGold 500"},
        {"minRevGold=lots\nmaxGoldRevCount=3\n", "minRevGold=lots"},
        {"minRevGold=12abc\nmaxGoldRevCount=3\n", "minRevGold=12abc"},
        {"minRevGold=99999999999\nmaxGoldRevCount=3\n", "minRevGold=99999999999"},
        {"relifeInvincibleTime=nan\nmaxGoldRevCount=3\n", "relifeInvincibleTime=nan"},
        {"minRevGold=\nmaxGoldRevCount=3\n", "minRevGold="},
    };
    for (const Case& c : cases) {
        TestSupport::FreshStatics fresh;  // every setting at its default
        // Without this the last row would prove nothing, as its text minRevGold= also occurs in
        // the errors of earlier rows.
        log.Clear();
        AppSetting::InitFromText(c.text);
        EXPECT_EQ(AppSetting::minRevGold, 300) << c.text;
        EXPECT_EQ(AppSetting::relifeInvincibleTime, 1.0f) << c.text;
        EXPECT_EQ(AppSetting::maxGoldRevCount, 3) << c.text;  // the next line still counts
        EXPECT_TRUE(LoggedError(c.named)) << c.text;
    }
}

TEST_F(AppSettingTest, InitReadsTheResourceAndAMissingOneKeepsTheDefaults) {
    TestSupport::TempDir dir;
    // Read before the root is moved to the temporary folder, because the end of the test puts it
    // back.
    const std::string shipped = Engine::Paths::ApplicationDataPath();
    Engine::Paths::SetShippedRoot(dir.Path());
    {
        TestSupport::FreshWorld run;  // a resource cache of its own
        AppSetting::Init();
        EXPECT_EQ(AppSetting::minGetSkinGold, 300);
        EXPECT_TRUE(LoggedError("Data/Setting/Setting"));
    }

    Engine::Files::CreateDirectory(Engine::Paths::ResourcesPath() + "/Data/Setting");
    Engine::Files::WriteAllText(Engine::Paths::ResourcesPath() + "/Data/Setting/Setting.txt",
                                "minGetSkinGold=450\nVideoMaxTime=20\n");
    {
        // A second world, so the failed lookup above cannot affect this one.
        TestSupport::FreshWorld run;
        AppSetting::Init();
        EXPECT_EQ(AppSetting::minGetSkinGold, 450);
        EXPECT_EQ(AppSetting::VideoMaxTime, 20.0f);
        // The file does not name this setting, so it keeps its default.
        EXPECT_EQ(AppSetting::HitVibrateTime, 14);
    }
    // Later tests read the shipped resources again.
    Engine::Paths::SetShippedRoot(shipped);
}

}  // namespace
