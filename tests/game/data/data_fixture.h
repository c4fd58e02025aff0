#pragma once
// Table files and a save folder of a test's own: the tables are written into a shipped
// resources folder in a temporary folder, the save into another. Each test is a launch
// of its own (fresh registered statics and a world of its own, which owns the store and
// the table registry), and Launch() makes the next one.

#include <functional>
#include <optional>
#include <string>

#include <corvantis/core/GameCore.h>
#include <corvantis/io/AesStream.h>
#include <corvantis/io/DataBase.h>
#include <engine/files.h>
#include <engine/paths.h>

#include <gtest/gtest.h>

#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"

#include "fresh_statics.h"
#include "test_support.h"

class DataFolders : public ::testing::Test {
protected:
    void SetUp() override {
        mShipped = Engine::Paths::ApplicationDataPath();
        Launch();
    }
    void TearDown() override {
        mWorld.reset();
        mStatics.reset();
        Engine::Paths::SetShippedRoot(mShipped);
    }
    // A new launch of the program: the last one's world goes, the statics start over, and
    // the store and the tables are read again from the files.
    void Launch() {
        mWorld.reset();
        mStatics.reset();
        mStatics.emplace();
        // Each launch is told its folders, as the program's start is.
        Engine::Paths::SetShippedRoot(mRoot.Path());
        Engine::Paths::SetPersistentDataPath(mSave.Path());
        mWorld.emplace();
    }

public:
    // Writes Data/ConfigData/<file> with a record count and the records `body` writes.
    void WriteTable(const std::string& file, std::int32_t count,
                    const std::function<void(Corvantis::IO::AESWriter&)>& body) {
        Corvantis::IO::AESWriter writer("");
        // The count is written as given and not compared with what body writes, so a test can
        // promise 2 records and supply 1.
        writer.WriteInt(count);
        // An empty function, as when nullptr is passed, leaves a table that is just its count.
        if (body) {
            body(writer);
        }
        Engine::Files::WriteAllBytes(mRoot.File("Resources/Data/ConfigData/" + file), writer.FileImage());
    }
    // id, itemid pairs of a skin-layout table.
    void WritePairs(const std::string& file, std::initializer_list<std::pair<int, int>> rows) {
        WriteTable(file, static_cast<std::int32_t>(rows.size()), [&](Corvantis::IO::AESWriter& w) {
            for (auto [id, item] : rows) {
                w.WriteInt(id);
                w.WriteInt(item);
            }
        });
    }
    static void Item(Corvantis::IO::AESWriter& w, int id, int type, int value) {
        w.WriteInt(id);
        w.WriteString("item" + std::to_string(id));
        w.WriteInt(type);
        w.WriteString("Res/" + std::to_string(id));
        w.WriteString("icon");
        w.WriteString("text");
        w.WriteInt(value);
    }
    // The order of the writes is the record layout. Mission(w, 1, 1, 1, 50, 3) is mission 1 of
    // type 1, reached at value 1, rewarding 3 of item 50.
    static void Mission(Corvantis::IO::AESWriter& w, int id, int type, int value, int item, int count) {
        w.WriteInt(id);
        w.WriteInt(type);
        w.WriteInt(value);
        w.WriteInt(item);
        w.WriteInt(count);
        w.WriteString("mission");
    }

    std::string mShipped;
    TestSupport::TempDir mRoot;
    TestSupport::TempDir mSave;
    TestSupport::LogCapture mLog;
    std::optional<TestSupport::FreshStatics> mStatics;
    std::optional<TestSupport::FreshWorld> mWorld;
};
