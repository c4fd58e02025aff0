// The replay file: what is written reads back the same, and damaged files are errors
// that say what is wrong, never a crash or a run of garbage.

#include "game/flow/Replay.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The sizes chosen here fix the byte offsets that the damage test patches: the 16-character
// content version fills 24..39 and the four save bytes 44..47. The first frame has no finger, so
// its held keys come right after the finger count, at 57. Changing any of these moves the offsets
// listed there.
Replay::Run Sample() {
    Replay::Run run;
    run.seed = 11;
    // Goes with the three choices made in the frames below: Start, Restart and Continue. Decode
    // refuses a count that does not fit the choices, so the two must be changed together.
    run.levels = 3;
    run.contentVersion = "0123456789abcdef";
    run.save = {1, 2, 3, 4};
    run.frames.push_back({1.0f / 60, {}, {Replay::Choice::Start}});
    run.frames.push_back({1.0f / 60, {{{0, {120.5f, 200}, true}}, 0b0000010, 0b0000010, {0.5f, -1}}, {}});
    run.frames.push_back(
        {1.0f / 60, {{{0, {130, 200}, false}}, 0, 0, {}}, {Replay::Choice::Restart, Replay::Choice::Continue}});
    return run;
}

// Floats are compared with EXPECT_EQ, so a value such as 1.0f / 60, which has no exact binary
// form, must come back unrounded. The size checks are ASSERTs because the loops index both runs by
// the first one's size; a failed ASSERT leaves this helper only, and the calling test goes on.
void ExpectSame(const Replay::Run& a, const Replay::Run& b) {
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.levels, b.levels);
    EXPECT_EQ(a.contentVersion, b.contentVersion);
    EXPECT_EQ(a.save, b.save);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        EXPECT_EQ(a.frames[i].timeStep, b.frames[i].timeStep);
        EXPECT_EQ(a.frames[i].choices, b.frames[i].choices);
        const Engine::Input::Pending &x = a.frames[i].input, &y = b.frames[i].input;
        EXPECT_EQ(x.held, y.held);
        EXPECT_EQ(x.pressed, y.pressed);
        EXPECT_EQ(x.stick, y.stick);
        ASSERT_EQ(x.fingers.size(), y.fingers.size());
        for (std::size_t k = 0; k < x.fingers.size(); ++k) {
            EXPECT_EQ(x.fingers[k].fingerId, y.fingers[k].fingerId);
            EXPECT_EQ(x.fingers[k].position, y.fingers[k].position);
            EXPECT_EQ(x.fingers[k].down, y.fingers[k].down);
        }
    }
}

}  // namespace

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    TestSupport::TempDir dir;
    std::string path = dir.File("run.replay");
    Replay::Write(Sample(), path);
    ExpectSame(Replay::Read(path), Sample());
    // No temporary left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(ReplayFile, DamageIsAnErrorThatSaysWhat) {
    const std::vector<std::uint8_t> good = Replay::Encode(Sample());
    // Offsets: magic 0..7, version 8, seed 12, levels 16, content version length 20,
    // text 24..39, save length 40, save 44..47, frame count 48; the first frame: time step
    // 52, finger count 56, keys held 57 and pressed 58, stick 59..66, choices 67 and 68.
    auto with = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        // Patches a copy in place and keeps its length, so the offset plus the patch must stay
        // inside the encoded sample.
        std::vector<std::uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    // Numbers are patched low byte first: {9, 0, 0, 0} reads as 9, {0, 0, 0xc0, 0x7f} is the float
    // pattern 0x7fc00000, a NaN, and {0, 0, 0, 0x40} is 2.0f, beyond a stick's reach of 1. The
    // header cut at 14 bytes falls in the middle of the seed at 12..15.
    const Case cases[] = {
        {"empty", {}, "not a replay file"},
        {"another file", with(0, {'P', 'K', 3, 4}), "not a replay file"},
        {"another format", with(8, {9, 0, 0, 0}), "format 9"},
        {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 14), "ends inside the header"},
        {"a long content version", with(20, {0xff, 0xff, 0, 0}), "too long"},
        {"a save larger than the file", with(40, {0xff, 0xff, 0xff, 0x7f}), "ends inside the starting save"},
        {"a frame count larger than the file", with(48, {0xff, 0xff, 0xff, 0xff}), "frame count is larger"},
        {"a time step of nothing", with(52, {0, 0, 0, 0}), "impossible time step"},
        {"a time step that is not a number", with(52, {0, 0, 0xc0, 0x7f}), "impossible time step"},
        {"an unknown choice", with(68, {99}), "unknown choice"},
        // The level count decides where the replay stops: it must fit the choices made.
        {"no level count with choices", with(16, {0, 0, 0, 0}), "level count 0 does not match"},
        {"one level, yet a continue", with(16, {1, 0, 0, 0}), "level count 1 does not match"},
        {"more levels than any run", with(16, {0xff, 0xff, 0xff, 0xff}), "level count 4294967295 does not match"},
        {"a key that is no action", with(57, {0x80}), "damaged keys or stick"},
        {"a stick past its end", with(59, {0, 0, 0, 0x40}), "damaged keys or stick"},
        {"cut in the last frame", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "ends inside"},
        {"bytes after the last frame",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "bytes after its last frame"},
    };
    for (const Case& c : cases) {
        // A wrong message or an accepted file is recorded and the loop goes on to the next case.
        // An exception of another type is not caught here, so it fails the test and skips the
        // remaining cases.
        try {
            Replay::Decode(c.bytes);
            ADD_FAILURE() << c.label << ": read as a replay";
        } catch (const Replay::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.label << ": " << e.what();
        }
    }
}

TEST(ReplayFile, AMissingFileIsAnError) { EXPECT_THROW(Replay::Read("/nonexistent/run.replay"), Replay::Error); }

TEST(ReplayFile, OtherContentIsRefused) {
    Replay::Run run = Sample();
    EXPECT_NO_THROW(Replay::CheckContent(run, "0123456789abcdef"));
    try {
        Replay::CheckContent(run, "fedcba9876543210");
        // Without this line a check that throws nothing would let the test pass.
        ADD_FAILURE() << "played on other content";
    } catch (const Replay::Error& e) {
        // Pins the whole message, including the order: the recorded content first, then that of
        // the build.
        EXPECT_STREQ(e.what(),
                     "the replay was recorded with content 0123456789abcdef; this build has content "
                     "fedcba9876543210");
    }
}
