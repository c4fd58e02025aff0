/*
 * Exercises the save store from its payload bytes up to a process killed in the middle of a save.
 * A test fills a store, saves it or builds an image of it in memory, then reads the result back;
 * Relaunch stands for the next launch, after which Data() is fetched again because the new world
 * has its own store. Damage tests alter a payload, wrap it again with AESWriter and write it over
 * the save. The fixture's log capture runs for the whole test, so a count of messages covers the
 * time since the last Clear.
 */
#include <filesystem>

#include <corvantis/io/DataBase.h>
#include <engine/errors.h>
#include <engine/files.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io_fixture.h"

using namespace Corvantis::Data;
using Corvantis::IO::AESReader;
using Corvantis::IO::AESWriter;
using Corvantis::IO::Decimal;

namespace {

class DataBaseTest : public StoreFolder {
protected:
    // Files in the save folder other than the save itself.
    std::vector<std::string> OtherFiles() const {
        // Directory entries come in no fixed order, so callers take the first name only after
        // checking that there is exactly one, or search by prefix.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mDir.Path())) {
            if (entry.path().filename() != "GameData.bytes") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    static std::vector<std::uint8_t> Plain(const std::string& path) { return AESReader(path).ReadAllBytes(); }
};

// Pins the byte layout. Integers are four bytes, low byte first, and these short strings are a
// length byte and their characters. The 30 bytes are table count 1 (4), name "T" (2), attribute
// count 1 (4), key "A" (2), that field's own attribute count 0 (4), kind "Int32" (6), value 5 (4)
// and row count 0 (4).
TEST_F(DataBaseTest, WorkedExampleLayout) {
    DataBase store;
    store.AddTable("T")->Attribut().SetValue("A", 5);
    auto payload = store.SavePayload();
    EXPECT_EQ(payload, Bytes({1, 0, 0,    0,    1,    0x54, 1,    0, 0, 0, 1, 0x41, 0, 0, 0,
                              0, 5, 0x49, 0x6E, 0x74, 0x33, 0x32, 5, 0, 0, 0, 0,    0, 0, 0}));
    ASSERT_EQ(payload.size(), 30u);
    DataBase::Data().Set("T", store.Get("T"));
    ASSERT_TRUE(DataBase::Data().Save());
    EXPECT_EQ(Engine::Files::Size(SavePath()), 142);
    EXPECT_EQ(Plain(SavePath()), payload);
}

// A missing file is a first launch, not damage, so nothing is logged. Reads give the caller's
// default, or 0 when none is passed. An emptied store can still be saved, as a table count of 0.
TEST_F(DataBaseTest, FreshInstallIsEmptyAndQuiet) {
    DataBase& store = DataBase::Data();
    EXPECT_TRUE(store.Tables().empty());
    EXPECT_EQ(store.Get("playerInfo"), nullptr);
    EXPECT_EQ(store.TryGetValue<int>("playerInfo", "1", "id", 7), 7);
    EXPECT_EQ(store.TryGetValue<int>("playerInfo", "1", "id"), 0);
    EXPECT_TRUE(mLog.Texts().empty());
    store.Clear();
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Plain(SavePath()), Bytes({0, 0, 0, 0}));
}

TEST_F(DataBaseTest, EveryKindSurvivesSaveAndLoad) {
    DataBase& store = DataBase::Data();
    DataRow& row = store.AddTable("kinds")->AddRow("r");
    row.SetValue("bool", true);
    row.SetValue("byte", std::uint8_t{200});
    row.SetValue("sbyte", std::int8_t{-5});
    row.SetValue("i16", std::int16_t{-300});
    row.SetValue("u16", std::uint16_t{65000});
    row.SetValue("i32", -7);
    row.SetValue("u32", 7u);
    row.SetValue("i64", std::int64_t{-1} << 40);
    row.SetValue("u64", std::uint64_t{1} << 63);
    row.SetValue("single", 0.1f);
    row.SetValue("double", 0.1);
    row.SetValue("char", u'\u4E16');
    // The fourth word holds the scale from bit 16 up, so 2u << 16 puts two digits after the point:
    // 12345 reads back as 123.45.
    row.SetValue("decimal", Decimal{12345, 0, 0, 2u << 16});
    row.SetValue("empty", "");
    row.SetValue("text", std::string("two words"));
    row.AddField("null");
    row.SearchField("i32")->Attribut().SetValue("note", "nested");
    ASSERT_TRUE(store.Save());

    DataBase copy = store;
    Relaunch();
    DataBase& loaded = DataBase::Data();
    EXPECT_TRUE(loaded == copy);
    const DataRow* back = loaded.SearchDataRow("kinds", "r");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->TryGetValue<char16_t>("char"), u'\u4E16');
    EXPECT_EQ(back->TryGetValue<Decimal>("decimal").ToString(), "123.45");
    EXPECT_EQ(back->TryGetValue<std::string>("empty", "x"), "");
    EXPECT_EQ(back->SearchField("null")->ValueType(), FieldType::Null);
    EXPECT_EQ(back->SearchField("i32")->TryGetAttribute<std::string>("note"), "nested");
}

// Set with nullopt removes a field. A value of a type the store has no kind for, here a vector,
// leaves the field present with kind Null, whether it is new or held 3 before. So two fields are
// left after loading, list and n.
TEST_F(DataBaseTest, KeyedWritesOfRowsAndFields) {
    DataBase& store = DataBase::Data();
    DataRow& row = store.AddTable("t")->AddRow("r");
    row.SetValue("gone", 1);
    row.Set("gone", std::nullopt);
    EXPECT_EQ(row.Get("gone"), nullptr);
    row.Set("absent", std::nullopt);  // nothing to remove
    row.SetValue("list", std::vector<int>{1, 2});
    EXPECT_EQ(row.SearchField("list")->ValueType(), FieldType::Null);
    row.SetValue("n", 3);
    row.SetValue("n", std::vector<int>{});  // an existing field is emptied
    EXPECT_EQ(row.SearchField("n")->ValueType(), FieldType::Null);
    ASSERT_TRUE(store.Save());

    auto payload = Plain(SavePath());
    std::string text(payload.begin(), payload.end());
    EXPECT_NE(text.find("Null"), std::string::npos);
    Relaunch();
    const DataRow* back = DataBase::Data().SearchDataRow("t", "r");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Get("gone"), nullptr);
}

// A read must ask for the stored kind exactly: an Int32 is not converted to bool or to 64 bits,
// and the text "12" is not parsed. Each mismatch logs once and gives the default. A matching kind
// and a missing key are quiet, so the count stays at 4.
TEST_F(DataBaseTest, WrongKindReadsLogAndGiveTheDefault) {
    DataTable table("t");
    table.Attribut().SetValue("n", 5);
    table.AddRow("r").SetValue("s", "12");
    EXPECT_FALSE(table.TryGetAttribute<bool>("n"));
    EXPECT_TRUE(table.TryGetAttribute<bool>("n", true));
    EXPECT_EQ(table.TryGetAttribute<std::int64_t>("n", 9), 9);
    EXPECT_EQ(table.TryGetValue<int>("r", "s", 4), 4);
    EXPECT_EQ(mLog.Texts().size(), 4u);
    EXPECT_EQ(table.TryGetAttribute<int>("n"), 5);
    EXPECT_EQ(table.TryGetAttribute<int>("missing", 3), 3);
    EXPECT_EQ(mLog.Texts().size(), 4u);
}

// Adding under a taken name, by AddTable or AddFromTable, leaves the table already there in place,
// so adding twice loses no contents.
TEST_F(DataBaseTest, TableAdditionRules) {
    DataBase store;
    auto first = store.AddTable("a");
    first->Attribut().SetValue("v", 1);
    EXPECT_EQ(store.AddTable("a"), first);
    store.AddFromTable(std::make_shared<DataTable>("a"));
    EXPECT_EQ(store.Get("a"), first);
    store.AddFromTable(std::make_shared<DataTable>("b"));
    EXPECT_NE(store.Get("b"), nullptr);

    store.Set("c", std::make_shared<DataTable>("other name"));
    EXPECT_EQ(store.Get("c")->TableName(), "other name");
    store.Set("c", nullptr);
    EXPECT_EQ(store.Get("c"), nullptr);
    // None for an absent name is refused: the store never holds a missing table.
    store.Set("never", nullptr);
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a", "b"}));
    // What is saved is exactly the two tables left, the removed and refused ones gone.
    DataBase expected;
    expected.AddTable("a")->Attribut().SetValue("v", 1);
    expected.AddTable("b");
    EXPECT_EQ(store.SavePayload(), expected.SavePayload());
}

// The tables are written by hand to get one name into the file twice, and before the first Data()
// call, which reads the file. Loading stops at the second "one", so "two" is not read although its
// bytes are whole.
TEST_F(DataBaseTest, RepeatedTableNameStopsLoadingThere) {
    AESWriter writer(SavePath());
    writer.WriteInt(3);
    for (const char* name : {"one", "one", "two"}) {
        DataTable(name).Save(writer);
    }
    writer.Close();
    DataBase& store = DataBase::Data();
    EXPECT_EQ(store.Keys(), std::vector<std::string>{"one"});
    ASSERT_EQ(mLog.Texts().size(), 1u);
    EXPECT_NE(mLog.Texts()[0].find("same key"), std::string::npos);
}

TEST_F(DataBaseTest, DamagedFileIsKeptAsideBeforeTheNextSave) {
    DataBase& store = DataBase::Data();
    for (int i = 0; i < 5; ++i) {
        store.AddTable("t" + std::to_string(i))->AddRow("r").SetValue("v", i);
    }
    ASSERT_TRUE(store.Save());
    auto original = Engine::Files::ReadAllBytes(SavePath());
    // Cut the file: a tagged image loses its payload's end, here tables t2 to t4 (37
    // bytes each), t2 in its middle.
    auto cut = original;
    // The payload is 4 + 5 * 37 = 189 bytes, and 89 are left after the cut: the table count and t0
    // and t1 (78 bytes), then 11 bytes of t2. Whole tables are kept, the partial one is dropped,
    // and the folder stays untouched until the next Save.
    cut.resize(original.size() - 100);
    Engine::Files::WriteAllBytes(SavePath(), cut);

    Relaunch();
    mLog.Clear();
    DataBase& damaged = DataBase::Data();
    EXPECT_EQ(damaged.Keys(), (std::vector<std::string>{"t0", "t1"}));
    EXPECT_EQ(mLog.Texts().size(), 1u);
    EXPECT_TRUE(damaged.HasUnsavedDamage());
    EXPECT_TRUE(OtherFiles().empty());

    ASSERT_TRUE(damaged.Save());
    ASSERT_TRUE(damaged.Save());
    auto others = OtherFiles();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].rfind("GameData.bytes.damaged-", 0), 0u);
    EXPECT_TRUE(Engine::Files::ReadAllBytes(mDir.File(others[0])) == cut);
    EXPECT_EQ(mLog.Texts().size(), 2u);  // the load error, and one note of the copy
}

// Damage that reads as a well-formed store unless the counts and the payload's end are
// checked: each is logged, kept aside at the next save, and leaves the previous copy alone.
struct Damage {
    const char* name;
    void (*apply)(std::vector<std::uint8_t>& payload);  // the save's payload, four tables
    const char* error;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class StoreDamage : public DataBaseTest, public ::testing::WithParamInterface<Damage> {};

// Two saves come first, so that the previous copy holds 0 for v in t0 while the newest save holds
// 10. Once the newest is damaged, reading 0 shows that the values came from the previous copy and
// not from the readable part of the damaged file.
TEST_P(StoreDamage, IsLoggedKeptAsideAndLeavesThePreviousCopy) {
    DataBase& store = DataBase::Data();
    for (int i = 0; i < 4; ++i) {
        store.AddTable("t" + std::to_string(i))->AddRow("r").SetValue("v", i);
    }
    ASSERT_TRUE(store.Save());
    store.AddTable("t0")->AddRow("r").SetValue("v", 10);
    ASSERT_TRUE(store.Save());  // the first save is now the previous copy
    auto previous = Engine::Files::ReadAllBytes(DataBase::PreviousFilePath());

    auto payload = store.SavePayload();
    GetParam().apply(payload);
    AESWriter writer("");
    writer.WriteBytes(payload);
    // The altered payload is wrapped afresh, so its tag fits the new bytes and the damage has to
    // be found while the payload is parsed.
    auto damagedImage = writer.FileImage();
    Engine::Files::WriteAllBytes(SavePath(), damagedImage);

    Relaunch();
    mLog.Clear();
    DataBase& damaged = DataBase::Data();
    EXPECT_TRUE(damaged.HasUnsavedDamage());
    ASSERT_EQ(mLog.Texts().size(), 1u);
    EXPECT_NE(mLog.Texts()[0].find("damaged"), std::string::npos) << mLog.Texts()[0];
    EXPECT_NE(mLog.Texts()[0].find(GetParam().error), std::string::npos) << mLog.Texts()[0];
    // The previous copy is sound: the store holds it, and says so.
    EXPECT_NE(mLog.Texts()[0].find("previous copy"), std::string::npos) << mLog.Texts()[0];
    EXPECT_EQ(damaged.Keys(), (std::vector<std::string>{"t0", "t1", "t2", "t3"}));
    EXPECT_EQ(damaged.TryGetValue<int>("t0", "r", "v"), 0);

    // The first save replaces the damaged file, which must not become the previous copy; the
    // second, with unchanged contents, must not disturb that copy either.
    ASSERT_TRUE(damaged.Save());
    ASSERT_TRUE(damaged.Save());
    bool keptAside = false;
    for (const std::string& name : OtherFiles()) {
        if (name.rfind("GameData.bytes.damaged-", 0) == 0) {
            keptAside = Engine::Files::ReadAllBytes(mDir.File(name)) == damagedImage;
        }
    }
    EXPECT_TRUE(keptAside);
    EXPECT_TRUE(Engine::Files::ReadAllBytes(DataBase::PreviousFilePath()) == previous);
}

// Writes the value low byte first, as the payload stores it. The cast to unsigned keeps the sign
// out of the shift: -2 becomes FE FF FF FF, and 1000000 becomes 40 42 0F 00. A position outside
// the payload makes at() throw.
void SetInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

// Payload layout: table count (0..3), then table "t0": name (4..6), attribute count
// (7..10), row count (11..14), row "r": key (15..16), attribute count (17..20), field
// count (21..24), ...
INSTANTIATE_TEST_SUITE_P(
    Counts, StoreDamage,
    ::testing::Values(Damage{"SignBitOfTheTableCount", [](auto& p) { p.at(3) ^= 0x80; }, "Impossible table count"},
                      Damage{"TableCountBeyondTheFile", [](auto& p) { SetInt(p, 0, 1000000); }, "end of the stream"},
                      Damage{"RowCountBeyondTheFile", [](auto& p) { SetInt(p, 11, 1000000); }, "Impossible row count"},
                      Damage{"NegativeTableAttributeCount", [](auto& p) { SetInt(p, 7, -1); },
                             "Impossible attribute count"},
                      Damage{"NegativeRowCount", [](auto& p) { SetInt(p, 11, -2); }, "Impossible row count"},
                      Damage{"NegativeFieldCount", [](auto& p) { SetInt(p, 21, -1); }, "Impossible field count"},
                      Damage{"BytesAfterTheLastTable",
                             [](auto& p) {
                                 // The four tables end at 4 + 4 * 37 = 152 bytes and the count
                                 // still says 4, so they parse whole; the damage is in what comes
                                 // after.
                                 p.insert(p.end(), {0, 0, 0, 0});
                             },
                             "follow the last table"},
                      Damage{"FewerTablesThanWritten", [](auto& p) { SetInt(p, 0, 3); }, "follow the last table"},
                      Damage{"NoTable",
                             [](auto& p) {
                                 p = {0, 0, 0, 0};
                             },
                             "holds no table"}),
    [](const auto& param) { return std::string(param.param.name); });

// Tries 500 inputs of 1 to 97 bytes, each both bare and wrapped as a file image. The fixed seed
// makes a failing file number fail again on the next run.
TEST_F(DataBaseTest, RandomBytesNeverLoadAsAStore) {
    std::uint32_t state = 12345;
    for (int file = 0; file < 500; ++file) {
        std::vector<std::uint8_t> bytes(1 + file % 97);
        for (auto& b : bytes) {
            // The unsigned product wraps modulo 2^32. The top byte is taken because the low bits
            // of such a generator repeat after short periods.
            state = state * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        for (bool tagged : {false, true}) {
            AESWriter writer("");
            writer.WriteBytes(bytes);
            DataBase store;
            EXPECT_FALSE(store.LoadFromBytes(tagged ? writer.FileImage() : bytes).complete) << "file " << file;
        }
    }
}

TEST_F(DataBaseTest, EachSaveKeepsTheOneBeforeIt) {
    DataBase& store = DataBase::Data();
    EXPECT_FALSE(Engine::Files::Exists(DataBase::PreviousFilePath()));
    for (int i = 1; i <= 3; ++i) {
        store.AddTable("save")->AddRow("r").SetValue("n", i);
        ASSERT_TRUE(store.Save());
    }
    DataBase previous;
    ASSERT_TRUE(previous.LoadFromBytes(Engine::Files::ReadAllBytes(DataBase::PreviousFilePath())).complete);
    EXPECT_EQ(previous.TryGetValue<int>("save", "r", "n"), 2);
    Relaunch();
    EXPECT_EQ(DataBase::Data().TryGetValue<int>("save", "r", "n"), 3);
}

// The game's check of its own tables goes with the world that installed it: a store read
// in another world (another launch, another test) is not judged by it.
TEST_F(DataBaseTest, TheContentCheckBelongsToTheWorldThatInstalledIt) {
    DataBase written;
    written.AddTable("t")->AddRow("r").SetValue("v", 1);
    AESWriter writer("");
    writer.WriteBytes(written.SavePayload());
    const std::vector<std::uint8_t> image = writer.FileImage();
    {
        // This world is the current one until the block ends. Text returned by the check refuses
        // the load and becomes its error; afterwards the outer world, which has no check, loads
        // the same image.
        TestSupport::FreshWorld installer;
        DataBase::SetContentCheck([](const DataBase&) { return std::string("not one of ours"); });
        DataBase store;
        DataBase::LoadResult refused = store.LoadChecked(image);
        EXPECT_FALSE(refused.complete);
        EXPECT_EQ(refused.error, "not one of ours");
    }
    EXPECT_EQ(DataBase::GetContentCheck(), nullptr);
    DataBase store;
    EXPECT_TRUE(store.LoadChecked(image).complete);
    Relaunch();
    EXPECT_EQ(DataBase::GetContentCheck(), nullptr);
}

// The bad field claims kind Int32 but holds no value, so the store cannot be written. Save must
// report that with one message, leave the earlier file as it was, and leave neither a temporary
// file nor a previous copy in the folder.
TEST_F(DataBaseTest, FailedSaveLeavesThePreviousFile) {
    DataBase& store = DataBase::Data();
    store.AddTable("kept");
    ASSERT_TRUE(store.Save());
    auto before = Engine::Files::ReadAllBytes(SavePath());
    store.AddTable("bad")->AddRow("r").AddField("f").SetValueType(FieldType::Int32);  // no value of its kind
    mLog.Clear();
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(mLog.Texts().size(), 1u);
    EXPECT_TRUE(Engine::Files::ReadAllBytes(SavePath()) == before);
    EXPECT_TRUE(OtherFiles().empty());
}

// Unlike a known kind without a value, an unknown kind number does not fail the save: the field is
// written as Null and one message gives its key and number.
TEST_F(DataBaseTest, UnsupportedKindIsSavedWithoutItsValue) {
    DataBase& store = DataBase::Data();
    store.AddTable("t")->AddRow("r").AddField("f").SetValueType(static_cast<FieldType>(42));
    EXPECT_TRUE(store.Save());
    ASSERT_EQ(mLog.Texts().size(), 1u);
    EXPECT_EQ(mLog.Texts()[0], "暂不支持的类型,无法存储对应的数据.Key = f , Type =42");
    Relaunch();
    EXPECT_EQ(DataBase::Data().SearchField("t", "r", "f")->ValueType(), FieldType::Null);
}

TEST_F(DataBaseTest, DeeplyNestedAttributesAreRefused) {
    // A field whose attribute holds a field whose attribute holds ... 10,000 deep.
    AESWriter writer("");
    writer.WriteInt(1);
    writer.WriteString("t");
    // Each pass writes an attribute count of 1 and that attribute's key; the next count then
    // belongs to this new field, since a field's attribute count follows its key. The input holds
    // no value at all, so an error about nesting, not the end of the stream, shows that depth
    // stopped the reading.
    for (int i = 0; i < 10000; ++i) {
        writer.WriteInt(1);
        writer.WriteString("k");
    }
    DataBase store;
    auto result = store.LoadFromBytes(writer.FileImage());
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.error.find("nested"), std::string::npos);
    EXPECT_TRUE(store.Tables().empty());
}

TEST_F(DataBaseTest, LoadReportsWhereItStopped) {
    DataBase store;
    store.AddTable("t")->AddRow("r").SetValue("v", 1);
    auto payload = store.SavePayload();
    // The payload has 40 bytes and the Int32 value fills the last four. With 38 left, half of the
    // value is there, and stoppedAt is 38, the end of the input, not 36, where the value began.
    payload.resize(payload.size() - 2);
    DataBase partial;
    auto result = partial.LoadFromBytes(payload);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.stoppedAt, payload.size());
    EXPECT_NE(result.error.find("EndOfStreamError"), std::string::npos);
}

// A real process is killed with SIGKILL at each step of a save; the file afterwards is
// the old store or the new one, never a mix and never gone.
class CrashPoint : public DataBaseTest, public ::testing::WithParamInterface<Engine::Files::WriteStep> {};

Engine::Files::WriteStep gKillAt;
void KillHere(Engine::Files::WriteStep step, const std::string&) {
    // SIGKILL cannot be caught, so no destructor or exit handler tidies up and the files stay as
    // they were at this step.
    if (step == gKillAt) {
        ::kill(::getpid(), SIGKILL);
    }
}

// The child saves and dies at the chosen step, and the parent judges the files. The new store's
// 200 tables of long text make it far larger than the old one.
TEST_P(CrashPoint, SaveIsOldOrNew) {
    DataBase& store = DataBase::Data();
    store.AddTable("old")->AddRow("r").SetValue("v", 1);
    ASSERT_TRUE(store.Save());
    DataBase oldStore = store;
    store.Clear();
    for (int i = 0; i < 200; ++i) {
        store.AddTable("new" + std::to_string(i))->AddRow("r").SetValue("v", std::string(100, 'n'));
    }
    DataBase newStore = store;

    gKillAt = GetParam();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The hook is set in the child alone, so the parent runs without it. gKillAt is set before the
    // fork, so the child's copy of the memory has it.
    if (child == 0) {
        Engine::Files::SetWriteStepHook(KillHere);
        store.Save();
        ::_exit(0);  // not reached: the hook kills the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the step were never reached, the child would end through _exit and fail this check, so a
    // hook that is no longer called cannot pass unnoticed.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    ASSERT_TRUE(Engine::Files::Exists(SavePath()));
    DataBase reread;
    auto result = reread.LoadFromBytes(Engine::Files::ReadAllBytes(SavePath()));
    EXPECT_TRUE(result.complete) << result.error;
    bool isOld = reread == oldStore;
    bool isNew = reread == newStore;
    EXPECT_TRUE(isOld || isNew);
    // The rename is the moment of change: a kill at TempWritten or TempFlushed leaves the old
    // save, a kill at Renamed the new one.
    EXPECT_EQ(isNew, GetParam() == Engine::Files::WriteStep::Renamed);
    // The replaced save becomes the previous copy in the same step: whole, and the old store.
    std::string previous = DataBase::PreviousFilePath();
    EXPECT_EQ(Engine::Files::Exists(previous), isNew);
    if (Engine::Files::Exists(previous)) {
        DataBase before;
        EXPECT_TRUE(before.LoadFromBytes(Engine::Files::ReadAllBytes(previous)).complete);
        EXPECT_TRUE(before == oldStore);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, CrashPoint,
                         ::testing::Values(Engine::Files::WriteStep::TempWritten, Engine::Files::WriteStep::TempFlushed,
                                           Engine::Files::WriteStep::Renamed));

}  // namespace
