/*
 * Runs TableCompiler on a temporary copy of the game's table sources with a few of them replaced,
 * and checks the errors it reports or the bytes it yields. The untouched copy compiles without
 * errors, so what is reported comes from the replacement. Loops over cases call SetUp again, which
 * restores the sources that the case before changed. The last test hands the compiled bytes to the
 * game's own table classes, to show that what the compiler writes is what they read.
 */
#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "data_fixture.h"
#include "table_compiler.h"

namespace {

// A copy of the game's table sources in which one file is replaced.
class TableSources : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(SKYBLAST_TABLE_SOURCES)) {
            // Overwriting is needed because the tests call SetUp again for each case, when the
            // files are already there.
            std::filesystem::copy_file(entry.path(), mDir.Path() + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    void Replace(const std::string& table, const std::string& text) {
        Engine::Files::WriteAllText(mDir.File(table + ".csv"), text);
    }
    // Compiles without a resource folder, so level templates are not checked here.
    std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        for (const auto& error : TableCompiler::Compile(mDir.Path()).errors) {
            texts.push_back(error.ToString());
        }
        return texts;
    }
    TestSupport::TempDir mDir;
};

TEST_F(TableSources, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* table;
        const char* text;
        const char* error;  // after "<dir>/<table>.csv:"
    };
    const Case cases[] = {
        {"PlaneSkinConfig", "id,itemid\n1,1\n2,77\n", "3: unknown item id 77"},
        {"LotteryBulletConfig", "id,itemid\n1,21\n2,11\n", "3: item 11 is not a bullet"},
        {"LevelConfig", "id,resname\n1,Level/Level1\n1,Level/Level2\n", "3: repeated id 1"},
        {"LotteryPlaneConfig", "id\n1\n", "1: missing field \"itemid\" in the header"},
        {"BulletSkinConfig", "id,itemid\n1,2\n2\n", "3: missing field \"itemid\""},
        {"ItemConfig",
         "id,name,type,resname,iconname,context,value\n1,A,plane,P/1,i,\"two,\nlines\",0\n2,B,ship,P/2,i,c,0\n",
         "4: field \"type\": item type must be none, plane, bullet or gold: \"ship\""},
        {"AchievementConfig", "id,type,value,itemid,itemcount,context\n1,stackLevel,1x,100,1,t\n",
         "2: field \"value\": not a whole 32-bit number: \"1x\""},
        {"LevelGroupConfig", "id,levels\n1,1;99\n", "2: unknown level id 99"},
        {"LevelConfig", "id,resname\n1,Level/Level1\n-3,Level/Level2\n", "3: field \"id\": negative id -3"},
        {"LevelConfig", "id,resname\n1,Level/Level1\n2,Level/\xC3(\n", "3: cell 2: not valid UTF-8 at byte 7"},
        {"LevelConfig", "id,resname\n1,Level/Level1\n2,Level/\xED\xA0\x80\n", "3: cell 2: not valid UTF-8 at byte 7"},
        {"ItemConfig", "id,name,type,resname,iconname,context,value,note\n1,A,plane,P/1,i,c,0,\xFF\n",
         "2: cell 8: not valid UTF-8 at byte 1"},
    };
    for (const Case& c : cases) {
        SetUp();
        Replace(c.table, c.text);
        auto errors = Errors();
        ASSERT_FALSE(errors.empty()) << c.table;
        std::string expected = mDir.File(std::string(c.table) + ".csv") + ":" + c.error;
        // Looked for anywhere in the list, since a replaced table can also upset others that refer
        // to its ids.
        EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end())
            << expected << "\ngot: " << errors[0];
    }
}

// Values a C string or a fixed buffer would read differently, and sizes no table has.
TEST_F(TableSources, BytesNoTableHoldsAreLineNumberedErrors) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // after "<dir>/LevelConfig.csv:"
    };
    const Case cases[] = {
        {"NUL in a cell", std::string("id,resname\n1,Level/Level1\n2,Level/\0Level2\n", 41),
         "3: cell 2: holds a NUL byte"},
        {"NUL in the header", std::string("id,resname\0\n1,Level/Level1\n", 27), "1: cell 2: holds a NUL byte"},
        {"huge cell", "id,resname\n1,Level/Level1\n2,\"" + std::string(70000, 'x') + "\"\n",
         "3: cell 2: longer than 65536 bytes"},
        {"huge source", "id,resname\n1,Level/Level1\n" + std::string(17u << 20, '\n'),
         "0: the table source is larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Replace("LevelConfig", c.text);
        auto errors = Errors();
        std::string expected = mDir.File("LevelConfig.csv") + ":" + c.error;
        // An empty list does not stop this test earlier, so the message must check before it reads
        // the first error.
        EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end())
            << expected << "\ngot: " << (errors.empty() ? "no error" : errors[0]);
    }
}

// A FIFO in place of a source would block a plain open for ever; it and a folder are
// refused at once.
TEST_F(TableSources, ASourceThatIsNotARegularFileIsRefused) {
    // The copied file has to go first: mkfifo fails on a path that exists.
    std::filesystem::remove(mDir.File("LevelConfig.csv"));
    ASSERT_EQ(::mkfifo(mDir.File("LevelConfig.csv").c_str(), 0644), 0);
    // The struct keyword is required, as a function named stat hides the type's bare name.
    struct stat made {};
    if (::stat(mDir.File("LevelConfig.csv").c_str(), &made) != 0 || !S_ISFIFO(made.st_mode)) {
        GTEST_SKIP() << "this file system makes a plain file for a FIFO (node's, in the web build)";
    }
    std::filesystem::remove(mDir.File("ItemConfig.csv"));
    std::filesystem::create_directory(mDir.File("ItemConfig.csv"));
    // A single compile must report both sources, so refusing one may not end the check of the
    // others.
    auto errors = Errors();
    for (const char* table : {"LevelConfig", "ItemConfig"}) {
        std::string expected = mDir.File(std::string(table) + ".csv") + ":0: the table source is not a regular file";
        EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end()) << expected;
    }
}

// With a resource folder, every level row must name a template that can end.
TEST_F(TableSources, LevelRowsNameTemplatesThatCanEnd) {
    TestSupport::TempDir resources;
    Engine::Files::CreateDirectory(resources.File("Level"));
    auto level = [&](const std::string& name, const std::string& json) {
        Engine::Files::WriteAllText(resources.File("Level/" + name + ".json"), json);
    };
    // Scrolling down means a negative second number in moveSpeed.
    const std::string scrolling =
        R"({"components": [{"type": "LevelGroup", "moveSpeed": [0, -360, 0], "moveNode": "move"}],
            "children": [{"name": "move"}]})";
    struct Case {
        const char* name;
        std::string json;   // of Level/Level2; none: no file
        const char* error;  // in the error of LevelConfig.csv line 3; "" for none
    };
    // Leaving out moveSpeed is accepted, so the default counts as scrolling down, while a speed of
    // 360 is refused. moveNode only has to be given: the second case names a node m that the
    // template does not contain, and still passes.
    const Case cases[] = {
        {"a level that scrolls", scrolling, ""},
        {"the default speed", R"({"components": [{"type": "LevelGroup", "moveNode": "m"}]})", ""},
        {"no template", "", "no template "},
        {"an empty object", "{}", "the template has no LevelGroup"},
        {"no moveNode", R"({"components": [{"type": "LevelGroup"}]})", "its LevelGroup has no moveNode"},
        {"scrolls up", R"({"components": [{"type": "LevelGroup", "moveNode": "m", "moveSpeed": [0, 360]}]})",
         "does not scroll down"},
        {"not JSON", "{", "is not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Replace("LevelConfig", "id,resname\n1,Level/Level1\n2,Level/Level2\n");
        // The group table is replaced as well, since the game's groups may name levels that the
        // two rows above lack, and those errors would upset the count of exactly one.
        Replace("LevelGroupConfig", "id,levels\n1,1;2\n");
        level("Level1", scrolling);
        // SetUp does not touch the resource folder; without this the template of the case before
        // would still be there when a case wants none.
        std::filesystem::remove(resources.File("Level/Level2.json"));
        if (!c.json.empty()) {
            level("Level2", c.json);
        }
        auto result = TableCompiler::Compile(mDir.Path(), resources.Path());
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(result.errors.empty()) << result.errors.front().ToString();
            continue;
        }
        // Exactly one error: a bad template is reported once, at the row that names it, and not
        // again for the group that uses the level.
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].line, 3);
        std::string text = result.errors[0].ToString();
        EXPECT_NE(text.find("LevelConfig.csv:3: level Level/Level2: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        // Without a resource folder the templates are not looked at.
        EXPECT_TRUE(TableCompiler::Compile(mDir.Path()).errors.empty());
    }
}

TEST_F(TableSources, CompiledTablesReadBack) {
    // Ids out of numeric order, a quoted cell and a note column the table does not know: order
    // must survive, the quotes must go and the extra column must not disturb the reading.
    Replace("LevelConfig", "id,resname,note\n7,Level/A,first\n3,\"Level/B\",second\n");
    Replace("LevelGroupConfig", "id,levels\n1,7;3\n");
    auto result = TableCompiler::Compile(mDir.Path());
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].ToString();
    // Built straight from the compiled bytes, with no registry or file between.
    ScriptProject::Config::LevelConfig levels(result.files.at("LevelConfig"));
    EXPECT_EQ(levels.Keys(), (std::vector<std::int32_t>{7, 3}));
    EXPECT_EQ(levels.Item(3)->resname, "Level/B");
    ScriptProject::Config::LevelGroupConfig groups(result.files.at("LevelGroupConfig"));
    EXPECT_EQ(groups.Item(1)->levels, (std::vector<std::int32_t>{7, 3}));
}

}  // namespace
