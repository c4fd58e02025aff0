#pragma once
// A fresh persistent folder per test, and a run of the program on it: a world of the
// test's own, whose store and paths are worked out for that folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/io/DataBase.h>
#include <engine/paths.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Paths::SetPersistentDataPath(mDir.Path());
        mRun.emplace();
    }
    void TearDown() override { mRun.reset(); }
    // The next launch on the same folder: a new world, whose store reads the file again.
    void Relaunch() {
        mRun.reset();
        mRun.emplace();
    }
    std::string SavePath() const { return mDir.File("GameData.bytes"); }

    TestSupport::FreshStatics mStatics;
    TestSupport::TempDir mDir;
    TestSupport::LogCapture mLog;
    std::optional<TestSupport::FreshWorld> mRun;
};

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}
