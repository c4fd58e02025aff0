/*
 * Tests the content tools and the game from outside, by running the built programs as shell
 * commands and checking their status, output and files. Each test packs a small content folder in
 * a temporary directory; the later ones zip the result, serve it from a local nginx and have it
 * fetched by skyblast-pack or by the game. Whether a pack took effect shows in the frame count of
 * a headless run, because the packed level is a shortened copy of the shipped one. Where nginx is
 * not available, those tests are skipped once their packs are built.
 */
#include <filesystem>
#include <regex>
#include <string>

#include <engine/files.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "http_fixtures.h"
#include "jobs_fixtures.h"
#include "test_support.h"

namespace {

using ToolRun = TestSupport::CommandRun;

// Joins stderr to stdout, so a test finds error messages and normal output in the same string.
ToolRun Shell(const std::string& command) { return TestSupport::RunCommand(command + " 2>&1"); }

std::string Quote(const std::string& text) { return TestSupport::ShellQuoted(text); }

// Whether the build made the program (reported by name when not).
::testing::AssertionResult Built(const std::string& name) {
    // Asks for permission to execute, so a file that exists but cannot be run counts as missing
    // too.
    if (::access(TestSupport::ProgramPath(name).c_str(), X_OK) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << TestSupport::ProgramPath(name) << " is missing";
}

// A program the build made, as a command's first word.
std::string Program(const std::string& name) { return Quote(TestSupport::ProgramPath(name)); }

// GoogleTest makes a new fixture object for each test, so each has its own mWork and starts
// without files from another.
class BundleToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Built with these tests (add_dependencies): missing is a fault of the build, not a skip.
        ASSERT_TRUE(Built("skyblast-bundle"));
        // The capitals in these paths matter: the tests expect them to come out in lower case, Box
        // as prefab/box and One as level/one.
        Engine::Files::WriteAllText(mWork.File("content/prefab/Box.json"), R"({"name": "Box"})");
        Engine::Files::WriteAllText(mWork.File("content/Level/One.json"), R"({"name": "One"})");
        Engine::Files::WriteAllText(mWork.File("content/Data/note.txt"), "note");
    }
    // Returns the run unchecked, since some tests expect it to fail. Repeated calls in one test
    // overwrite layout.json and share the same out folder.
    ToolRun Pack(const std::string& layout) {
        Engine::Files::WriteAllText(mWork.File("layout.json"), layout);
        return Shell(Program("skyblast-bundle") + " pack " + Quote(mWork.File("content")) + " " +
                     Quote(mWork.File("out")) + " --layout " + Quote(mWork.File("layout.json")));
    }
    TestSupport::TempDir mWork;
};

// The layout writes "Prefabs" and "Level/One", and the files come out as prefabs.bytes and
// level/one.bytes. Only AppManifest.bytes keeps its capitals. The dependency is written "prefabs"
// and still finds the bundle named "Prefabs".
TEST_F(BundleToolTest, PacksLowerCaseBundlesWithTheirManifestAndListsThem) {
    ToolRun packed = Pack(R"({"bundles": [
        {"name": "Prefabs", "assets": ["prefab", "Data/note"]},
        {"name": "Level/One", "main": "Level/One", "assets": ["Level/One"], "dependencies": ["prefabs"]}]})");
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_TRUE(Engine::Files::Exists(mWork.File("out/prefabs.bytes")));
    EXPECT_TRUE(Engine::Files::Exists(mWork.File("out/level/one.bytes")));
    EXPECT_TRUE(Engine::Files::Exists(mWork.File("out/AppManifest.bytes")));

    // An asset in a layout may be a folder or a single file without its extension: "prefab" brings
    // in Box.json, and "Data/note" brings in note.txt.
    ToolRun listed = Shell(Program("skyblast-bundle") + " list " + Quote(mWork.File("out/prefabs.bytes")));
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("prefab/box"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("data/note"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("template"), std::string::npos) << listed.output;

    ToolRun json = Shell(Program("skyblast-bundle") + " list --json " + Quote(mWork.File("out/level/one.bytes")));
    ASSERT_EQ(json.status, 0) << json.output;
    auto doc = nlohmann::json::parse(json.output);
    EXPECT_EQ(doc["main"], "level/one");
    // Has to be an ASSERT, because the lines below read entry 0, which must exist.
    ASSERT_EQ(doc["entries"].size(), 1u);
    EXPECT_EQ(doc["entries"][0]["name"], "level/one");
    EXPECT_EQ(doc["entries"][0]["kind"], "template");

    // The manifest is itself a bundle that the list command can read.
    ToolRun manifest = Shell(Program("skyblast-bundle") + " list --json " + Quote(mWork.File("out/AppManifest.bytes")));
    EXPECT_NE(manifest.output.find("assetbundlemanifest"), std::string::npos) << manifest.output;
}

// Each bad layout must give status 1, a single line that starts with the tool's name and states
// the reason, and no manifest.
TEST_F(BundleToolTest, RefusesBadLayoutsWithOneLine) {
    struct Case {
        const char* name;
        const char* layout;
        // A part of the expected message, enough to show that the layout was refused for the right
        // reason and not for another.
        const char* says;
    };
    // Names are compared in lower case and without the .bytes ending, so "A" is the bundle "a"
    // itself and "A.bytes" lists "a" a second time. "prefab" already takes in prefab/Box, which
    // makes naming that asset again a duplicate.
    const Case cases[] = {
        {"cycle", R"({"bundles": [{"name": "a", "dependencies": ["b"]}, {"name": "b", "dependencies": ["a"]}]})",
         "cycle"},
        {"self edge", R"({"bundles": [{"name": "a", "dependencies": ["A"]}]})", "depends on itself"},
        {"duplicate bundle", R"({"bundles": [{"name": "a"}, {"name": "A.bytes"}]})", "listed twice"},
        {"duplicate asset", R"({"bundles": [{"name": "a", "assets": ["prefab", "prefab/Box"]}]})", "packed twice"},
        {"empty name", R"({"bundles": [{"name": ""}]})", "empty name"},
        {"dot-dot bundle", R"({"bundles": [{"name": "../a"}]})", "not a valid name"},
        {"dot-dot asset", R"({"bundles": [{"name": "a", "assets": ["../secret"]}]})", "not a valid name"},
        {"absolute", R"({"bundles": [{"name": "/tmp/a"}]})", "absolute name"},
        {"unknown dependency", R"({"bundles": [{"name": "a", "dependencies": ["z"]}]})", "unlisted"},
        {"missing asset", R"({"bundles": [{"name": "a", "assets": ["nothing/here"]}]})", "no content"},
        {"not json", "{", "not a JSON object"},
    };
    for (const Case& c : cases) {
        ToolRun run = Pack(c.layout);
        EXPECT_EQ(run.status, 1) << c.name;
        // A search backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(run.output.rfind("skyblast-bundle: ", 0), 0u) << c.name << ": " << run.output;
        // The first line break must be the last character, which means exactly one line. On empty
        // output both sides wrap to the same value, but the prefix check above fails then.
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
        // The cases share one out folder, so a manifest written by one of them would make the
        // later ones fail as well.
        EXPECT_FALSE(Engine::Files::Exists(mWork.File("out/AppManifest.bytes"))) << c.name;
    }
    // These eight characters are the whole file. The list command has to call it damaged and
    // return 1, not show an empty bundle.
    Engine::Files::WriteAllText(mWork.File("bad.bytes"), "CVBUNDLE");
    ToolRun damaged = Shell(Program("skyblast-bundle") + " list " + Quote(mWork.File("bad.bytes")));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.output.find("damaged"), std::string::npos) << damaged.output;
}

// The first level line of an autoplay run: "level 1 group 0 score ... frames N".
std::string FirstLevelLine(const std::string& output) {
    // The pattern stops at the line's end and the search returns the first match. Without one the
    // result is empty, which the callers rule out before they read a frame count from it.
    std::smatch match;
    std::regex line("level 1 group 0 [^\n]*");
    return std::regex_search(output, match, line) ? match.str() : "";
}

// The shipped first level with its end marker moved closer: a shorter level. Null when the
// level has no end marker to move.
nlohmann::json ShorterFirstLevel() {
    auto level =
        nlohmann::json::parse(Engine::Files::ReadAllText(TestSupport::ProgramPath("Resources/Level/Level1.json")));
    bool moved = false;
    for (auto& child : level["children"]) {
        if (child["name"] == "move") {
            for (auto& marker : child["children"]) {
                if (marker.value("name", "") == "end") {
                    // Only the second coordinate changes; the marker keeps its place along the
                    // others.
                    marker["position"][1] = 2000;
                    moved = true;
                }
            }
        }
    }
    // A level whose marker was not found would be as long as the shipped one and make the frame
    // comparisons meaningless. The null result lets callers stop with an ASSERT.
    return moved ? level : nlohmann::json();
}

// Packs a shortened Level1, fetches it into a data directory with skyblast-pack and plays it from
// there. The run must take fewer frames than one with an untouched data directory, and forcing
// loose files must bring the shipped length back.
TEST_F(BundleToolTest, AFetchedPackReplacesTheLevelTheNextRunPlays) {
    ASSERT_TRUE(Built("skyblast-pack"));
    ASSERT_TRUE(Built("skyblast"));
    nlohmann::json level = ShorterFirstLevel();
    ASSERT_FALSE(level.is_null());
    // Stored under the shipped level's own name, since the pack is meant to replace that level and
    // not to add one.
    Engine::Files::WriteAllText(mWork.File("content/Level/Level1.json"), level.dump());
    // "external" lets the level depend on prefabs without that bundle being packed again; the game
    // already has it.
    ToolRun packed = Pack(R"({"bundles": [{"name": "prefabs", "external": true},
        {"name": "Level/Level1", "main": "Level/Level1", "assets": ["Level/Level1"], "dependencies": ["prefabs"]}]})");
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_FALSE(Engine::Files::Exists(mWork.File("out/prefabs.bytes")));  // shipped, not repacked
    std::filesystem::create_directories(mWork.File("root"));
    // The paths inside the archive are those of the out folder, in lower case, and decide where
    // the bundles land under Data/ResData.
    JobsFixtures::WriteZip(mWork.File("root/pack.zip"),
                           {{"AppManifest.bytes", JobsFixtures::ReadFile(mWork.File("out/AppManifest.bytes"))},
                            {"level/level1.bytes", JobsFixtures::ReadFile(mWork.File("out/level/level1.bytes"))}});

    HttpFixtures::Nginx nginx(mWork.File("nginx"), mWork.File("root"));
    // Everything up to here has been checked without a server, so packing is still tested on a
    // machine that has no nginx.
    if (!nginx.Running()) {
        GTEST_SKIP() << "nginx is not available";
    }
    std::string data = mWork.File("data");
    ToolRun fetched =
        Shell(Program("skyblast-pack") + " fetch " + Quote(nginx.HttpUrl("/pack.zip")) + " --data-dir " + Quote(data));
    ASSERT_EQ(fetched.status, 0) << fetched.output;
    EXPECT_TRUE(Engine::Files::Exists(data + "/Data/ResData/level/level1.bytes"));

    // An empty DISPLAY keeps the run from using a screen. The seed is the same in each run, so a
    // difference in frames comes from the content and not from chance.
    const std::string play =
        "DISPLAY= " + Program("skyblast") + " --headless --autoplay --levels 1 --seed 7 --data-dir ";
    // "fresh" has never had a pack, so this run shows what the game plays by itself.
    ToolRun shipped = Shell(play + Quote(mWork.File("fresh")));
    ToolRun withPack = Shell(play + Quote(data));
    ASSERT_EQ(shipped.status, 0) << shipped.output;
    ASSERT_EQ(withPack.status, 0) << withPack.output;
    std::string before = FirstLevelLine(shipped.output);
    std::string after = FirstLevelLine(withPack.output);
    ASSERT_FALSE(before.empty()) << shipped.output;
    ASSERT_FALSE(after.empty()) << withPack.output;
    // Takes the number after the last space: a line ending in "frames 812" gives 812. std::stoi
    // throws when there is no number, hence the checks for empty lines above.
    auto frames = [](const std::string& line) { return std::stoi(line.substr(line.rfind(' ') + 1)); };
    EXPECT_LT(frames(after), frames(before)) << before << " / " << after;
    // Forcing loose files plays the shipped level again (the save has moved on, so only
    // the level's length is compared).
    ToolRun files = Shell(play + Quote(data) + " --content files");
    ASSERT_FALSE(FirstLevelLine(files.output).empty()) << files.output;
    EXPECT_EQ(frames(FirstLevelLine(files.output)), frames(before));
}

// The game installs a pack itself when started with --install-pack, before its first level:
// the run plays the pack's shorter level. A damaged pack (an archive cut short) and one
// that is not there install nothing, are said, and the game plays what it shipped.
TEST_F(BundleToolTest, TheGameInstallsAPackBeforeItsFirstLevelAndStartsWithoutABrokenOne) {
    // Unlike the test before, no separate tool fetches the pack here, so only the game itself has
    // to be there besides the bundle tool.
    ASSERT_TRUE(Built("skyblast"));
    nlohmann::json level = ShorterFirstLevel();
    ASSERT_FALSE(level.is_null());
    Engine::Files::WriteAllText(mWork.File("content/Level/Level1.json"), level.dump());
    ToolRun packed = Pack(R"({"bundles": [{"name": "prefabs", "external": true},
        {"name": "Level/Level1", "main": "Level/Level1", "assets": ["Level/Level1"], "dependencies": ["prefabs"]}]})");
    ASSERT_EQ(packed.status, 0) << packed.output;
    std::filesystem::create_directories(mWork.File("root"));
    JobsFixtures::WriteZip(mWork.File("root/pack.zip"),
                           {{"AppManifest.bytes", JobsFixtures::ReadFile(mWork.File("out/AppManifest.bytes"))},
                            {"level/level1.bytes", JobsFixtures::ReadFile(mWork.File("out/level/level1.bytes"))}});
    std::string cut = JobsFixtures::ReadFile(mWork.File("root/pack.zip"));
    // Keeps the first two thirds, so 900 bytes become 600. A zip has its directory at the end, and
    // the cut removes it.
    cut.resize(cut.size() * 2 / 3);
    Engine::Files::WriteAllText(mWork.File("root/cut.zip"), cut);

    HttpFixtures::Nginx nginx(mWork.File("nginx"), mWork.File("root"));
    if (!nginx.Running()) {
        GTEST_SKIP() << "nginx is not available";
    }
    const std::string play = "DISPLAY= " + Program("skyblast") + " --headless --autoplay --levels 1 --seed 7";
    // The reference for the runs below: the good pack has to beat its frame count, and the broken
    // ones have to match it exactly.
    ToolRun shipped = Shell(play + " --data-dir " + Quote(mWork.File("fresh")));
    ASSERT_EQ(shipped.status, 0) << shipped.output;
    ASSERT_FALSE(FirstLevelLine(shipped.output).empty()) << shipped.output;
    auto frames = [](const std::string& line) { return std::stoi(line.substr(line.rfind(' ') + 1)); };

    const std::string data = mWork.File("data");
    const std::string url = nginx.HttpUrl("/pack.zip");
    ToolRun installed = Shell(play + " --data-dir " + Quote(data) + " --install-pack " + Quote(url));
    ASSERT_EQ(installed.status, 0) << installed.output;
    // The message must name the address as it was given on the command line.
    EXPECT_NE(installed.output.find("skyblast: installed the content pack " + url), std::string::npos)
        << installed.output;
    EXPECT_TRUE(Engine::Files::Exists(data + "/Data/ResData/level/level1.bytes"));
    // The folder the archive was unpacked into must be gone once its content is installed.
    EXPECT_FALSE(std::filesystem::exists(data + "/Downloads/pack.zip.unpacked"));
    ASSERT_FALSE(FirstLevelLine(installed.output).empty()) << installed.output;
    EXPECT_LT(frames(FirstLevelLine(installed.output)), frames(FirstLevelLine(shipped.output))) << installed.output;

    // One pack arrives but cannot be read, the other does not exist on the server, so both a
    // failed unpacking and a failed download are covered.
    struct Broken {
        const char* path;
        const char* says;
    } broken[] = {
        {"/cut.zip", "was not installed: "},
        {"/no-such-pack.zip", "(404)"},
    };
    for (const Broken& b : broken) {
        // Each broken pack gets a data directory of its own, so nothing left by the good pack or
        // by the other broken one can hide a fault.
        const std::string brokenData = mWork.File(std::string("broken") + b.path);
        const std::string brokenUrl = nginx.HttpUrl(b.path);
        ToolRun run = Shell(play + " --data-dir " + Quote(brokenData) + " --install-pack " + Quote(brokenUrl));
        // A pack that fails is no reason for the game to fail: the run still has to end with
        // status 0.
        EXPECT_EQ(run.status, 0) << b.path << ": " << run.output;
        EXPECT_NE(run.output.find("skyblast: the content pack " + brokenUrl + " was not installed: "),
                  std::string::npos)
            << b.path << ": " << run.output;
        EXPECT_NE(run.output.find(b.says), std::string::npos) << b.path << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(brokenData + "/Data/ResData")) << b.path << " installed its bundles";
        EXPECT_FALSE(std::filesystem::exists(brokenData + "/Downloads/cut.zip.unpacked")) << b.path;
        ASSERT_FALSE(FirstLevelLine(run.output).empty()) << b.path << ": " << run.output;
        // Equality is possible because seed and level are the same as in the shipped run, so even
        // a single frame of difference would show that the broken pack had changed something.
        EXPECT_EQ(frames(FirstLevelLine(run.output)), frames(FirstLevelLine(shipped.output))) << b.path;
    }

    // A run that ends while the pack is still on its way (one frame: the download has only
    // just started) says the pack did not go in, and nothing of it is installed.
    const std::string shortData = mWork.File("short");
    // Uses the good pack, so the early end of the run is the only reason left for it not to go in.
    // Its data directory is new, so the earlier install does not count.
    ToolRun ended = Shell("DISPLAY= " + Program("skyblast") + " --headless --frames 1 --data-dir " + Quote(shortData) +
                          " --install-pack " + Quote(url));
    EXPECT_EQ(ended.status, 0) << ended.output;
    EXPECT_NE(
        ended.output.find("skyblast: the content pack " + url + " was not installed: the run ended before it was"),
        std::string::npos)
        << ended.output;
    EXPECT_FALSE(std::filesystem::exists(shortData + "/Data/ResData")) << ended.output;
}

// The shipped table sources with rows added (table name -> CSV lines), compiled by
// skyblast-tables into `out`.
ToolRun CompileTables(const std::string& work, const std::string& out,
                      const std::vector<std::pair<std::string, std::string>>& rows) {
    // Works on a copy under `work`, so the shipped sources stay unchanged and two calls with
    // different folders do not see each other's rows.
    const std::string sources = work + "/tables";
    std::filesystem::create_directories(sources);
    std::filesystem::create_directories(out);
    for (const auto& entry : std::filesystem::directory_iterator(SKYBLAST_TABLE_SOURCES)) {
        std::filesystem::copy_file(entry.path(), sources + "/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The file is read again for each row, so several rows for one table are appended in the order
    // given.
    for (const auto& [table, line] : rows) {
        const std::string file =
            sources + "/" + table + ".csv";  // NOLINT(performance-inefficient-string-concatenation)
        std::string text = Engine::Files::ReadAllText(file);
        // Without this a new row would run into a last line that has no line break: "25,30"
        // followed by "26,31" would become "25,3026,31".
        if (!text.empty() && text.back() != '\n') {
            text += "\n";
        }
        text.append(line).append("\n");
        Engine::Files::WriteAllText(file, text);
    }
    // The status is left to the caller, so a failed compilation shows up in the test that asked
    // for it.
    return Shell(Program("skyblast-tables") + " " + Quote(sources) + " " + Quote(out));
}

// A pack that adds a level: its template as a bundle, and the level and level-group tables
// with a row for it. Fetched, it installs its tables beside its bundles, and the run plays
// the new level; a pack whose table names a template nobody has is refused whole.
TEST_F(BundleToolTest, APackWithTablesAddsALevelAndOneNamingNoTemplateIsRefused) {
    ASSERT_TRUE(Built("skyblast-pack"));
    ASSERT_TRUE(Built("skyblast-tables"));
    ASSERT_TRUE(Built("skyblast"));
    // Level 31: the shipped first level under a new name, cut short.
    nlohmann::json level = ShorterFirstLevel();
    ASSERT_FALSE(level.is_null());
    // The template's inner name is changed together with its file name, so that it does not go on
    // calling itself by the shipped level's name.
    level["name"] = "Level31";
    Engine::Files::WriteAllText(mWork.File("content/Level/Level31.json"), level.dump());
    ToolRun packed = Pack(R"({"bundles": [{"name": "prefabs", "external": true},
        {"name": "Level/Level31", "main": "Level/Level31", "assets": ["Level/Level31"], "dependencies": ["prefabs"]}]})");
    ASSERT_EQ(packed.status, 0) << packed.output;
    // The first row makes level 31 from the template Level/Level31, and the second makes group 26
    // out of that level. The game reaches a level through its group, so both tables are needed.
    ToolRun tables = CompileTables(mWork.File("work"), mWork.File("tables"),
                                   {{"LevelConfig", "31,Level/Level31"}, {"LevelGroupConfig", "26,31"}});
    ASSERT_EQ(tables.status, 0) << tables.output;
    // The table tool accepts a row whose template does not exist and returns 0. It is the install
    // that has to notice, as the refusals below check.
    ToolRun orphan = CompileTables(mWork.File("work2"), mWork.File("tables2"),
                                   {{"LevelConfig", "32,Level/Level32"}, {"LevelGroupConfig", "26,32"}});
    ASSERT_EQ(orphan.status, 0) << orphan.output;
    std::filesystem::create_directories(mWork.File("root"));
    // Both archives carry the same manifest and level bundle and differ only in their tables, so
    // the tables alone decide which one is refused.
    auto pack = [&](const std::string& zip, const std::string& tableDir) {
        JobsFixtures::WriteZip(
            mWork.File("root/" + zip),
            {{"AppManifest.bytes", JobsFixtures::ReadFile(mWork.File("out/AppManifest.bytes"))},
             {"level/level31.bytes", JobsFixtures::ReadFile(mWork.File("out/level/level31.bytes"))},
             {"ConfigData/LevelConfig.bytes", JobsFixtures::ReadFile(tableDir + "/LevelConfig.bytes")},
             {"ConfigData/LevelGroupConfig.bytes", JobsFixtures::ReadFile(tableDir + "/LevelGroupConfig.bytes")}});
    };
    pack("level31.zip", mWork.File("tables"));
    pack("orphan.zip", mWork.File("tables2"));
    // The group table without the level table it was compiled with: its group 26 names a
    // level 31 the game's table lacks. And a table cut short.
    JobsFixtures::WriteZip(
        mWork.File("root/lostgroup.zip"),
        {{"AppManifest.bytes", JobsFixtures::ReadFile(mWork.File("out/AppManifest.bytes"))},
         {"level/level31.bytes", JobsFixtures::ReadFile(mWork.File("out/level/level31.bytes"))},
         {"ConfigData/LevelGroupConfig.bytes", JobsFixtures::ReadFile(mWork.File("tables/LevelGroupConfig.bytes"))}});
    std::string cut = JobsFixtures::ReadFile(mWork.File("tables/LevelGroupConfig.bytes"));
    // Half a table is still a file in its right place, so the refusal has to come from reading its
    // content.
    cut.resize(cut.size() / 2);
    JobsFixtures::WriteZip(mWork.File("root/damaged.zip"),
                           {{"AppManifest.bytes", JobsFixtures::ReadFile(mWork.File("out/AppManifest.bytes"))},
                            {"ConfigData/LevelGroupConfig.bytes", cut}});

    HttpFixtures::Nginx nginx(mWork.File("nginx"), mWork.File("root"));
    if (!nginx.Running()) {
        GTEST_SKIP() << "nginx is not available";
    }
    // Each entry pairs an archive with the reason its refusal must give: a missing template, a
    // missing level and a table that cannot be read.
    struct Refusal {
        const char* zip;
        const char* says;
    } refusals[] = {
        {"orphan.zip", "names the template Level/Level32, which neither the pack nor the game has"},
        {"lostgroup.zip", "the level group 26 names level 31, which no level table has"},
        {"damaged.zip", "the pack's LevelGroupConfig.bytes is damaged"},
    };
    for (const Refusal& r : refusals) {
        // Separate directories again, so the checks for missing folders below speak for this
        // archive alone.
        const std::string refusedData = mWork.File(std::string("refused-") + r.zip);
        ToolRun refused = Shell(Program("skyblast-pack") + " fetch " + Quote(nginx.HttpUrl(std::string("/") + r.zip)) +
                                " --data-dir " + Quote(refusedData));
        EXPECT_EQ(refused.status, 1) << r.zip << ": " << refused.output;
        EXPECT_NE(refused.output.find(r.says), std::string::npos) << r.zip << ": " << refused.output;
        EXPECT_NE(refused.output.find("nothing was installed"), std::string::npos) << r.zip << ": " << refused.output;
        // The bundles in these packs are sound or absent and only the tables are wrong, yet
        // neither kind may be installed. A half-installed pack could leave tables that name levels
        // nobody has.
        EXPECT_FALSE(std::filesystem::exists(refusedData + "/Data/ResData")) << r.zip << " installed its bundles";
        EXPECT_FALSE(std::filesystem::exists(refusedData + "/Data/ConfigData")) << r.zip << " installed its tables";
    }

    const std::string data = mWork.File("data");
    ToolRun fetched = Shell(Program("skyblast-pack") + " fetch " + Quote(nginx.HttpUrl("/level31.zip")) +
                            " --data-dir " + Quote(data));
    ASSERT_EQ(fetched.status, 0) << fetched.output;
    EXPECT_TRUE(Engine::Files::Exists(data + "/Data/ResData/level/level31.bytes"));
    EXPECT_TRUE(Engine::Files::Exists(data + "/Data/ConfigData/LevelConfig.bytes"));
    // The tables travel in the same archive as the bundles but belong beside ResData, not inside
    // it.
    EXPECT_FALSE(Engine::Files::Exists(data + "/Data/ResData/ConfigData/LevelConfig.bytes"));

    // The 26th level played takes the 26th group, which the pack made: level 31, short.
    ToolRun run = Shell("DISPLAY= " + Program("skyblast") + " --headless --autoplay --levels 26 --seed 7 --data-dir " +
                        Quote(data));
    ASSERT_EQ(run.status, 0) << run.output;
    std::smatch match;
    // Levels are counted from 1 and groups from 0 in this output, as in "level 1 group 0", so
    // group 25 is the 26th group, the one the pack added. The parentheses capture the frame count
    // that is read below.
    ASSERT_TRUE(std::regex_search(run.output, match, std::regex("level 26 group 25 [^\n]* frames ([0-9]+)")))
        << run.output;
    // A fixed bound is used because this test makes no run of the shipped level to compare with.
    EXPECT_LT(std::stoi(match[1].str()), 700) << match.str();
}

}  // namespace
