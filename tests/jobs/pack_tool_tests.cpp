// skyblast-pack run as a user runs it, against nginx on loopback.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "http_fixtures.h"
#include "jobs_fixtures.h"
#include "test_support.h"

using namespace JobsFixtures;

namespace {

using ToolRun = TestSupport::CommandRun;

std::string Quote(const std::string& text) { return TestSupport::ShellQuoted(text); }

ToolRun Pack(const std::string& arguments) {
    return TestSupport::RunCommand(Quote(TestSupport::ProgramPath("skyblast-pack")) + " " + arguments + " 2>&1");
}

// jobs_tests is built with the tool, so a missing tool is a fault of the build, not a skip.
bool PackBuilt() { return ::access(TestSupport::ProgramPath("skyblast-pack").c_str(), X_OK) == 0; }

// The first newline has to be the last character, which means one line, properly ended. Empty
// output fails on the prefix already, before size() - 1 could wrap round.
bool OneErrorLine(const ToolRun& run) {
    return run.output.rfind("skyblast-pack: ", 0) == 0 && run.output.find('\n') == run.output.size() - 1;
}

class PackToolTest : public ::testing::Test {
protected:
    PackToolTest() {
        std::filesystem::create_directories(work.File("root"));
        // The noise keeps the archive at roughly 300000 bytes, so half of it is a sizeable partial
        // download.
        WriteZip(work.File("root/pack.zip"), {{"levels/one.json", "{\"level\": 1}"}, {"big.bin", Noise(300000, 8)}});
        expected = {
            {"levels", "<dir>"}, {"levels/one.json", Sha256("{\"level\": 1}")}, {"big.bin", Sha256(Noise(300000, 8))}};
    }
    std::string Data() const { return work.File("data"); }
    std::string ResData() const { return Data() + "/Data/ResData"; }

    TestSupport::TempDir work;
    std::map<std::string, std::string> expected;
};

TEST_F(PackToolTest, FetchDownloadsResumesAndExtractsIntoResData) {
    ASSERT_TRUE(PackBuilt()) << TestSupport::ProgramPath("skyblast-pack") << " is missing";
    HttpFixtures::Nginx nginx(work.File("nginx"), work.File("root"));
    if (!nginx.Running()) {
        GTEST_SKIP() << "nginx is not available";
    }
    std::string ca = " --ca-bundle " + Quote(nginx.CABundle());
    std::string data = " --data-dir " + Quote(Data());

    ToolRun fetched = Pack("fetch " + Quote(nginx.HttpsUrl("/pack.zip")) + data + ca);
    EXPECT_EQ(fetched.status, 0) << fetched.output;
    EXPECT_EQ(Tree(ResData()), expected);
    // The download stays in the download area, not among the game's files.
    EXPECT_EQ(ReadFile(Data() + "/Downloads/pack.zip"), ReadFile(work.File("root/pack.zip")));
    EXPECT_FALSE(std::filesystem::exists(Data() + "/pack.zip"));

    // A partial file left by an earlier run is resumed.
    std::filesystem::remove_all(Data());
    std::filesystem::create_directories(Data());
    std::string zip = ReadFile(work.File("root/pack.zip"));
    std::filesystem::create_directories(Data() + "/Downloads");
    WriteFile(Data() + "/Downloads/pack.zip.temp", zip.substr(0, zip.size() / 2));
    fetched = Pack("fetch " + Quote(nginx.HttpUrl("/pack.zip?v=2#top")) + data);
    EXPECT_EQ(fetched.status, 0) << fetched.output;
    EXPECT_EQ(Tree(ResData()), expected);
    EXPECT_FALSE(std::filesystem::exists(Data() + "/Downloads/pack.zip.temp"));

    struct Failure {
        std::string arguments;
        std::string says;
    };
    const Failure failures[] = {
        {"fetch " + Quote(nginx.HttpUrl("/missing.zip")) + data, "(404)"},
        {"fetch " + Quote(nginx.HttpsUrl("/pack.zip")) + data, "certificate"},  // the system store lacks the test CA
        {"fetch " + Quote(nginx.HttpUrl("/")) + data + ca, "names no file"},
        {"fetch " + Quote("file:///etc/hostname") + data, "http and https"},
        {"unzip " + Quote(work.File("nothing.zip")) + " " + Quote(work.File("out")), "nothing.zip"},
        {"frobnicate", "usage"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.arguments);
        ToolRun run = Pack(f.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(f.says), std::string::npos) << run.output;
        if (f.says != "usage") {
            EXPECT_TRUE(OneErrorLine(run)) << run.output;
        }
        // In one language: the framework's own log text stays out of the tool's line.
        for (unsigned char c : run.output) {
            ASSERT_LT(c, 0x80) << run.output;
        }
    }
}

// A URL named after a file the game owns downloads into the download area: the save and
// the consent answer stay as they were, whether the fetch then fails (not a zip) or not.
// A redirect without a destination is an error, not the pack.
TEST_F(PackToolTest, FetchNeverWritesOverTheGamesFilesNorTakesARedirectForThePack) {
    ASSERT_TRUE(PackBuilt()) << TestSupport::ProgramPath("skyblast-pack") << " is missing";
    HttpFixtures::FixtureServer server;
    std::string zip = ReadFile(work.File("root/pack.zip"));
    for (const char* name : {"/GameData.bytes", "/consent.txt", "/pack.zip"}) {
        server.Route(name, [zip](int fd, const HttpFixtures::FixtureRequest&, const std::atomic<bool>&) {
            HttpFixtures::SendAll(fd, HttpFixtures::Reply(200, "OK", "", zip));
        });
    }
    server.Route("/moved.zip", [zip](int fd, const HttpFixtures::FixtureRequest&, const std::atomic<bool>&) {
        HttpFixtures::SendAll(fd, HttpFixtures::Reply(300, "Multiple Choices", "", zip));
    });
    std::string data = " --data-dir " + Quote(Data());
    std::filesystem::create_directories(Data());
    WriteFile(Data() + "/GameData.bytes", "the player's save");
    WriteFile(Data() + "/consent.txt", "true\n");
    for (const char* name : {"/GameData.bytes", "/consent.txt"}) {
        SCOPED_TRACE(name);
        ToolRun run = Pack("fetch " + Quote(server.Url(name)) + data);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReadFile(Data() + "/GameData.bytes"), "the player's save");
        EXPECT_EQ(ReadFile(Data() + "/consent.txt"), "true\n");
        EXPECT_EQ(Tree(ResData()), expected);
    }

    std::filesystem::remove_all(ResData());
    ToolRun run = Pack("fetch " + Quote(server.Url("/moved.zip")) + data);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(OneErrorLine(run)) << run.output;
    EXPECT_NE(run.output.find("redirect without a Location: (300)"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(ResData() + "/big.bin"));
}

// A pack that cannot go in whole goes in not at all: where one of its files would land on a
// folder of the same name, its tables stay out too, and the data folder is left as it was.
TEST_F(PackToolTest, APackThatCannotGoInWholeInstallsNothing) {
    ASSERT_TRUE(PackBuilt()) << TestSupport::ProgramPath("skyblast-pack") << " is missing";
    // A table the game reads whole: one of no rows (its row count, 0).
    const std::string table(4, '\0');
    WriteZip(
        work.File("root/tables.zip"),
        {{"ConfigData/ItemConfig.bytes", table}, {"big.bin", Noise(1000, 3)}, {"levels/one.json", "{\"level\": 1}"}});
    HttpFixtures::FixtureServer server;
    std::string zip = ReadFile(work.File("root/tables.zip"));
    server.Route("/tables.zip", [zip](int fd, const HttpFixtures::FixtureRequest&, const std::atomic<bool>&) {
        HttpFixtures::SendAll(fd, HttpFixtures::Reply(200, "OK", "", zip));
    });
    std::filesystem::create_directories(ResData() + "/levels/one.json/kept");
    ToolRun run = Pack("fetch " + Quote(server.Url("/tables.zip")) + " --data-dir " + Quote(Data()));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(OneErrorLine(run)) << run.output;
    EXPECT_NE(run.output.find("nothing was installed"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(Data() + "/Data/ConfigData")) << "the tables went in without the rest";
    EXPECT_EQ(Tree(ResData()),
              (std::map<std::string, std::string>{
                  {"levels", "<dir>"}, {"levels/one.json", "<dir>"}, {"levels/one.json/kept", "<dir>"}}));
    EXPECT_FALSE(std::filesystem::exists(Data() + "/Downloads/tables.zip.unpacked"));

    // The folder gone, the same pack goes in whole.
    std::filesystem::remove_all(ResData() + "/levels");
    run = Pack("fetch " + Quote(server.Url("/tables.zip")) + " --data-dir " + Quote(Data()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(Data() + "/Data/ConfigData/ItemConfig.bytes"), table);
    EXPECT_EQ(ReadFile(ResData() + "/levels/one.json"), "{\"level\": 1}");
    EXPECT_EQ(ReadFile(ResData() + "/big.bin"), Noise(1000, 3));
}

// Entries that hold no byte are not unpacked, and each is named.
TEST_F(PackToolTest, EmptyEntriesAreNamed) {
    ASSERT_TRUE(PackBuilt()) << TestSupport::ProgramPath("skyblast-pack") << " is missing";
    WriteZip(work.File("odd.zip"), {{"a.txt", "a"}, {"empty.txt", ""}, {"levels/none.json", ""}});
    ToolRun run = Pack("unzip " + Quote(work.File("odd.zip")) + " " + Quote(work.File("odd")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the entry 'empty.txt' holds no data and was not unpacked"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("the entry 'levels/none.json' holds no data"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(work.File("odd/a.txt")));
    EXPECT_FALSE(std::filesystem::exists(work.File("odd/empty.txt")));
}

TEST_F(PackToolTest, UnzipExtractsOrRefusesALocalArchive) {
    ASSERT_TRUE(PackBuilt()) << TestSupport::ProgramPath("skyblast-pack") << " is missing";
    ToolRun run = Pack("unzip " + Quote(work.File("root/pack.zip")) + " " + Quote(work.File("out")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Tree(work.File("out")), expected);

    WriteZip(work.File("evil.zip"), {{"../evil.txt", "x"}});
    run = Pack("unzip " + Quote(work.File("evil.zip")) + " " + Quote(work.File("box/out")));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(OneErrorLine(run)) << run.output;
    EXPECT_NE(run.output.find("'../evil.txt'"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(work.File("box/evil.txt")));
}

}  // namespace
