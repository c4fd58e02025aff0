// The autopilot plays real levels through the real flow, and a seed repeats a run.

#include "game/flow/AutoPlay.h"

#include <filesystem>

#include "flow_fixture.h"

namespace {

// Runs the autopilot on the fixture's headless engine and judges it by the lines it prints. Two
// tests step the engine at its fixed rate through Play; the third feeds display frames of
// different lengths through FirstLevelLine. Runs are compared as text, so each compared run starts
// from an emptied save folder and a rebuilt world.
class AutoPlayTest : public FlowFixture {
protected:
    std::vector<std::string> Play(int levels, int maxFrames) {
        std::vector<std::string> lines;
        AutoPlay::Install({.levels = levels,
                           .seed = 7,
                           .verbose = true,
                           .print = [&](const std::string& l) { lines.push_back(l); },
                           .quitWhenDone = false});
        for (int i = 0; i < maxFrames && !AutoPlay::Done(); ++i) {
            Step();
        }
        // The print callback holds a reference to the local lines, so it is uninstalled before
        // they go; callers still read Done() afterwards.
        AutoPlay::Uninstall();
        return lines;
    }
};

TEST_F(AutoPlayTest, PlaysLevelsAndPrintsALinePerLevelAndASummary) {
    auto lines = Play(2, 8000);
    ASSERT_TRUE(AutoPlay::Done()) << (lines.empty() ? "" : lines.back());
    std::size_t levelLines = 0;
    for (const auto& l : lines) {
        std::printf("%s\n", l.c_str());
        // rfind with position 0 matches only at the start of the line.
        levelLines += l.rfind("level ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(levelLines, 2u);
    EXPECT_EQ(lines.back().rfind("summary levels 2 ", 0), 0u);
    EXPECT_GT(PlayerInfo::curSor + PlayerInfo::maxSor, 0);
}

}  // namespace

namespace {

TEST_F(AutoPlayTest, TheSameSeedGivesTheSameRun) {
    auto first = Play(2, 8000);
    // Ends the first world before its save folder is deleted; the SetUp below pairs with the
    // TearDown gtest runs at the end.
    TearDown();
    // A fresh profile too: the first run saved its gold.
    std::filesystem::remove_all(save.Path());
    std::filesystem::create_directories(save.Path());
    SetUp();
    auto second = Play(2, 8000);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

}  // namespace

namespace {

// The game frame at which the autopilot ends its first level when the display shows
// `rate` frames a second.
std::string FirstLevelLine(TestSupport::HeadlessEngine& engine, double rate) {
    std::vector<std::string> lines;
    AutoPlay::Install({.levels = 1,
                       .seed = 7,
                       .verbose = false,
                       .print = [&](const std::string& l) { lines.push_back(l); },
                       .quitWhenDone = false});
    // The cap counts display frames: 3600 are 120 s at 30 a second but 25 s at 144.
    for (int i = 0; i < 60 * 60 && !AutoPlay::Done(); ++i) {
        engine.Runtime().RunDisplayFrame(1.0 / rate);
    }
    AutoPlay::Uninstall();
    return lines.empty() ? std::string() : lines.front();
}

TEST_F(AutoPlayTest, TheDisplayRateDoesNotChangeWhereALevelEnds) {
    std::vector<std::string> ends;
    for (double rate : {30.0, 60.0, 144.0}) {
        TearDown();
        std::filesystem::remove_all(save.Path());
        std::filesystem::create_directories(save.Path());
        SetUp();
        ends.push_back(FirstLevelLine(*engine, rate));
    }
    // Three empty results would compare equal, so a run without output must fail here.
    ASSERT_FALSE(ends[0].empty());
    EXPECT_NE(ends[0].find(" frames "), std::string::npos) << ends[0];
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(ends[1], ends[2]);
}

}  // namespace
