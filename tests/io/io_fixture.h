#pragma once
// A fresh persistent folder per test, with the store and paths recomputed for it.

#include <cstdint>
#include <string>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/io/DataBase.h>
#include <engine/paths.h>
#include <engine/statics.h>

#include <gtest/gtest.h>

#include "test_support.h"

class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Paths::SetPersistentDataPath(mDir.Path());
        Engine::Statics::ResetAll();
    }
    void TearDown() override { Engine::Statics::ResetAll(); }
    std::string SavePath() const { return mDir.File("GameData.bytes"); }

    TestSupport::TempDir mDir;
    TestSupport::LogCapture mLog;
};

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}
