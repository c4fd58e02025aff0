/*
 * Checks the JSON form of a store and the command-line tool built around it. The first tests turn
 * a store into text and back in memory, and expect a bad description to fail with an error that
 * names the place. The StoreTool tests save a store through DataBase, run the tool as a separate
 * process on that file, and judge it by exit status, output, error text and the bytes left in the
 * folder. Restoring depends on the order of saves, since the previous copy is the save before the
 * last.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <corvantis/io/FolderLock.h>
#include <corvantis/io/StoreJson.h>
#include <engine/errors.h>
#include <engine/files.h>

#include <gtest/gtest.h>

#include "io_fixture.h"

using namespace Corvantis::Data;

namespace {

// Holds values that a careless text form would lose: the ends of the 64-bit ranges, which a double
// cannot carry exactly, NaN and infinity, which JSON numbers cannot express, quotes, text outside
// ASCII, and attributes on a row and on a Null field.
DataBase Sample() {
    DataBase store;
    auto info = store.AddTable("playerInfo");
    info->Attribut().SetValue("gold", 150);
    info->Attribut().SetValue("audioOn", true);
    DataRow& row = info->AddRow("11");
    row.SetValue("id", 11);
    row.SetValue("count", 2);
    row.Attribut().SetValue("note", "row attribute");
    DataRow& kinds = store.AddTable("kinds")->AddRow("r");
    kinds.SetValue("u64", std::numeric_limits<std::uint64_t>::max());
    kinds.SetValue("i64", std::numeric_limits<std::int64_t>::min());
    kinds.SetValue("byte", std::uint8_t{255});
    kinds.SetValue("sbyte", std::int8_t{-128});
    kinds.SetValue("single", 0.1f);
    kinds.SetValue("nan", std::numeric_limits<double>::quiet_NaN());
    kinds.SetValue("signalling", std::numeric_limits<float>::signaling_NaN());
    kinds.SetValue("inf", -std::numeric_limits<float>::infinity());
    kinds.SetValue("char", u'\u00E9');
    // The top bit of the fourth word is the sign and 2 is the scale from bit 16 up, so 150 is
    // -1.50. The closing zero is part of the value and must survive.
    kinds.SetValue("decimal", Corvantis::IO::Decimal{150, 0, 0, 0x80020000u});
    kinds.SetValue("text", "with \"quotes\" and 世界");
    kinds.AddField("null").Attribut().SetValue("nested", std::int16_t{-3});
    store.AddTable("empty");
    return store;
}

TEST(StoreJson, RoundTripGivesTheSameStore) {
    DataBase store = Sample();
    std::string text = StoreToJson(store);
    DataBase back;
    StoreFromJson(text, back);
    // The sample contains NaN, so this expects store equality to hold for a NaN that came back the
    // same, unlike == on plain numbers. The payload comparison after it is byte for byte.
    EXPECT_TRUE(back == store);
    EXPECT_EQ(back.SavePayload(), store.SavePayload());
    EXPECT_EQ(StoreToJson(back), text);
    // Readable: kinds by name, a decimal as its text.
    EXPECT_NE(text.find("\"kind\": \"Int32\""), std::string::npos);
    EXPECT_NE(text.find("\"-1.50\""), std::string::npos);
}

TEST(StoreJson, BadDescriptionsNameThePlace) {
    struct Case {
        const char* json;
        const char* where;
    };
    const Case cases[] = {
        {"[", "not well-formed"},
        {R"({"tables": [{"rows": []}]})", "tables[0]: missing \"name\""},
        {R"({"tables": [{"name": "t", "rows": [{"key": "r", "fields": [{"key": "b", "kind": "Byte", "value": 256}]}]}]})",
         "tables[0].rows[0].fields[0].value: number out of range"},
        {R"({"tables": [{"name": "t", "attributes": [{"key": "a", "kind": "Int33", "value": 1}]}]})",
         "tables[0].attributes[0].kind: unknown kind"},
        {R"({"tables": [{"name": "t"}, {"name": "t"}]})", "tables[1]: repeated table"},
        {R"({"tables": [{"name": "t", "rows": [{"key": "r", "fields": [{"key": "c", "kind": "Char", "value": "ab"}]}]}]})",
         "fields[0].value: expected one character"},
        {R"({"tables": [{"name": "t", "rows": [{"key": "r", "fields": [{"key": "f", "kind": "Single", "value": 1e300}]}]}]})",
         "number out of range"},
        {R"({"tables": [{"name": "t", "rows": [{"key": "r", "fields": [{"key": "c", "kind": "Char", "value": 55296}]}]}]})",
         "a lone surrogate cannot be stored"},
    };
    // Built from the inside out: 70 passes wrap the field as the attribute of another. The text is
    // well-formed JSON of valid kinds, and is still expected to be refused.
    std::string deep = R"({"key": "k", "kind": "Null"})";
    for (int i = 0; i < 70; ++i) {
        deep = R"({"key": "k", "kind": "Null", "attributes": [)" + deep + "]}";
    }
    deep = R"({"tables": [{"name": "t", "attributes": [)" + deep + "]}]}";
    EXPECT_THROW(
        {
            DataBase store;
            StoreFromJson(deep, store);
        },
        Engine::FormatError);
    for (const Case& c : cases) {
        DataBase store;
        try {
            StoreFromJson(c.json, store);
            // Without this line, a bad description that was accepted would pass. An exception of
            // another type is not caught here and fails the test too.
            ADD_FAILURE() << c.json;
        } catch (const Engine::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

// The save inspector as a developer runs it.
class StoreTool : public StoreFolder {
protected:
    struct Run {
        int status;
        std::string out;
    };
    // Runs the tool through the shell. The program path is quoted but the arguments are passed as
    // given, so the shell splits them at spaces. Error output goes to a file that each run starts
    // afresh, so Errors() tells of the last run only.
    Run Tool(const std::string& arguments) {
        TestSupport::CommandRun run =
            TestSupport::RunCommand(TestSupport::ShellQuoted(TestSupport::ProgramPath("skyblast-store")) + " " +
                                    arguments + " 2>" + mDir.File("stderr.txt"));
        return {run.status, run.output};
    }
    std::string Errors() { return Engine::Files::ReadAllText(mDir.File("stderr.txt")); }
};

TEST_F(StoreTool, ShowThenWriteGivesBackTheStore) {
    DataBase store = Sample();
    DataBase::Data() = store;
    ASSERT_TRUE(DataBase::Data().Save());
    Run shown = Tool("show " + SavePath());
    ASSERT_EQ(shown.status, 0) << Errors();
    Engine::Files::WriteAllText(mDir.File("save.json"), shown.out);
    ASSERT_EQ(Tool("write " + mDir.File("save.json") + " " + mDir.File("copy.bytes")).status, 0) << Errors();
    // Equal bytes, not just equal stores, so writing the same contents twice has to give the same
    // file.
    EXPECT_TRUE(Engine::Files::ReadAllBytes(mDir.File("copy.bytes")) == Engine::Files::ReadAllBytes(SavePath()));
}

TEST_F(StoreTool, DamagedFileShowsWhatWasReadAndWhereItStopped) {
    DataBase::Data() = Sample();
    ASSERT_TRUE(DataBase::Data().Save());
    auto bytes = Engine::Files::ReadAllBytes(SavePath());
    // Untagged, cut after the first table.
    DataBase first;
    first.Set("empty", DataBase::Data().Get("empty"));
    auto payload = DataBase::Data().SavePayload();
    // The payload starts with "empty" although it was added last. That table takes 14 bytes (name
    // 6, two counts of 4), so the cut is at 4 + 14 + 3 = 21, inside the next table's name. The
    // tool must show the whole table, report offset 21 and still exit with 1.
    std::size_t cut = 4 + (first.SavePayload().size() - 4) + 3;
    Engine::Files::WriteAllBytes(mDir.File("cut.bytes"),
                                 std::vector<std::uint8_t>(payload.begin(), payload.begin() + cut));
    Run shown = Tool("show " + mDir.File("cut.bytes"));
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.out.find("\"name\": \"empty\""), std::string::npos);
    EXPECT_NE(Errors().find("reading stopped at byte offset " + std::to_string(cut)), std::string::npos) << Errors();

    EXPECT_EQ(Tool("show " + mDir.File("none.bytes")).status, 1);
    EXPECT_EQ(Tool("frobnicate").status, 2);
}

// A profile as the game writes it: the version table and the nine profile attributes.
void SetProfile(DataBase& store, int gold) {
    store.AddTable("VersionTable")->Attribut().SetValue("DataVersion", 1);
    auto& info = store.AddTable("playerInfo")->Attribut();
    for (const char* key : {"LastSor", "nowAchievement", "nowPlane", "nowBullet", "maxSor", "winCount"}) {
        info.SetValue(key, 1);
    }
    info.SetValue("gold", gold);
    info.SetValue("audioOn", true);
    info.SetValue("vibrateOn", false);
}

// A save whose damage no check sees (here a well-formed store of the wrong contents) is
// undone from the previous copy the game kept beside it.
TEST_F(StoreTool, RestorePutsBackThePreviousSave) {
    DataBase& store = DataBase::Data();
    SetProfile(store, 89);
    ASSERT_TRUE(store.Save());
    auto good = Engine::Files::ReadAllBytes(SavePath());
    SetProfile(store, 29);
    ASSERT_TRUE(store.Save());
    auto wrong = Engine::Files::ReadAllBytes(SavePath());

    // The save holds 29 and the previous copy 89. Restoring must bring back the 89 and keep the
    // replaced file under a name of its own, so that a restore can itself be undone.
    ASSERT_EQ(Tool("restore " + SavePath()).status, 0) << Errors();
    EXPECT_TRUE(Engine::Files::ReadAllBytes(SavePath()) == good);
    Relaunch();
    EXPECT_EQ(DataBase::Data().Get("playerInfo")->TryGetAttribute<int>("gold"), 89);
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path())) {
        if (entry.path().filename().string().rfind("GameData.bytes.replaced-", 0) == 0) {
            kept = Engine::Files::ReadAllBytes(entry.path().string()) == wrong;
        }
    }
    EXPECT_TRUE(kept);

    // A previous copy that holds what the save holds would "restore" nothing: refused.
    Engine::Files::WriteAllBytes(DataBase::PreviousFilePath(), good);
    EXPECT_EQ(Tool("restore " + SavePath()).status, 1);
    EXPECT_NE(Errors().find("the same as"), std::string::npos) << Errors();

    // A damaged previous copy is refused and changes nothing: cut short, of a broken
    // checksum, or whole but not a profile the game writes (no version table).
    auto broken = good;
    // One flipped bit in a file of the right length, which the checksum has to catch.
    broken[20] ^= 0x04;
    DataBase foreign;
    foreign.AddTable("playerInfo")->Attribut().SetValue("gold", 5);
    ASSERT_TRUE(foreign.Save());  // into the save's own path: written back below
    auto noVersion = Engine::Files::ReadAllBytes(SavePath());
    Engine::Files::WriteAllBytes(SavePath(), good);
    // Each copy fails for a different reason, but the outcome is the same: exit status 1, the same
    // message, and the current save untouched.
    for (const auto& copy : {std::vector<std::uint8_t>{1, 2, 3}, broken, noVersion}) {
        Engine::Files::WriteAllBytes(DataBase::PreviousFilePath(), copy);
        EXPECT_EQ(Tool("restore " + SavePath()).status, 1);
        EXPECT_NE(Errors().find("damaged too"), std::string::npos) << Errors();
        EXPECT_TRUE(Engine::Files::ReadAllBytes(SavePath()) == good);
    }
    Engine::Files::Delete(DataBase::PreviousFilePath());
    EXPECT_EQ(Tool("restore " + SavePath()).status, 1);
    EXPECT_NE(Errors().find("no previous save"), std::string::npos) << Errors();
}

// The game holds the folder's lock while it runs: a restore then would be written over.
TEST_F(StoreTool, RestoreIsRefusedWhileTheGameHoldsTheFolder) {
    DataBase& store = DataBase::Data();
    SetProfile(store, 89);
    ASSERT_TRUE(store.Save());
    SetProfile(store, 29);
    ASSERT_TRUE(store.Save());
    auto current = Engine::Files::ReadAllBytes(SavePath());
    {
        // The lock lasts until the end of this block, so the same restore command is refused
        // inside it and succeeds right after it.
        Corvantis::IO::FolderLock game(mDir.Path());
        ASSERT_TRUE(game.Held()) << game.Error();
        // A second holder is refused, as a second game is.
        Corvantis::IO::FolderLock second(mDir.Path());
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(second.Busy());
        EXPECT_EQ(Tool("restore " + SavePath()).status, 1);
        EXPECT_NE(Errors().find("close it first"), std::string::npos) << Errors();
        EXPECT_TRUE(Engine::Files::ReadAllBytes(SavePath()) == current);
    }
    EXPECT_EQ(Tool("restore " + SavePath()).status, 0) << Errors();
    // Busy tells a lock held elsewhere from one that could not be taken at all: for a missing
    // folder both Held and Busy are false, and Error gives the reason.
    Corvantis::IO::FolderLock missing(mDir.File("no-such-folder"));
    EXPECT_FALSE(missing.Held());
    EXPECT_FALSE(missing.Busy());
    EXPECT_NE(missing.Error().find("cannot open"), std::string::npos) << missing.Error();
}

// What is not a file is named as such, never read without end.
TEST_F(StoreTool, DevicesAndFoldersAreNotReadAsSaves) {
    // /dev/zero has no end, so a tool that read its input to the end before checking it would
    // never return.
    for (const std::string& input : {std::string("/dev/zero"), mDir.Path()}) {
        EXPECT_EQ(Tool("show " + input).status, 1) << input;
        EXPECT_NE(Errors().find("not a regular file"), std::string::npos) << Errors();
    }
}

}  // namespace
