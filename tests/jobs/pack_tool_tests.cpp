// skyblast-pack run as a user runs it, against nginx on loopback.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "http_fixtures.h"
#include "jobs_fixtures.h"
#include "test_support.h"

using namespace JobsFixtures;

namespace {

using ToolRun = TestSupport::CommandRun;

// stderr is merged into stdout, so `output` holds error messages too. The tool is looked up in the
// working directory, as in the access() checks of the tests.
ToolRun Pack(const std::string& arguments) { return TestSupport::RunCommand("./skyblast-pack " + arguments + " 2>&1"); }

// Keeps the shell from interpreting characters such as '?' and '#' in addresses. The text itself
// must hold no single quote, which would end the quoting early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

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
    if (::access("./skyblast-pack", X_OK) != 0) {
        GTEST_SKIP() << "skyblast-pack is not built";
    }
    HttpFixtures::Nginx nginx(work.File("nginx"), work.File("root"));
    if (!nginx.Running()) {
        GTEST_SKIP() << "nginx is not available";
    }
    std::string ca = " --ca-bundle " + Quote(nginx.CABundle());
    std::string data = " --data-dir " + Quote(Data());

    // The server's certificate comes from an authority made for the test, so HTTPS works only with
    // the bundle passed along.
    ToolRun fetched = Pack("fetch " + Quote(nginx.HttpsUrl("/pack.zip")) + data + ca);
    EXPECT_EQ(fetched.status, 0) << fetched.output;
    EXPECT_EQ(Tree(ResData()), expected);
    // The downloaded archive stays in the data folder after extraction, byte for byte as served.
    EXPECT_EQ(ReadFile(Data() + "/pack.zip"), ReadFile(work.File("root/pack.zip")));

    // A partial file left by an earlier run is resumed.
    std::filesystem::remove_all(Data());
    // WriteFile() creates no folders, and the data folder was just removed.
    std::filesystem::create_directories(Data());
    std::string zip = ReadFile(work.File("root/pack.zip"));
    WriteFile(Data() + "/pack.zip.temp", zip.substr(0, zip.size() / 2));
    // The query and the fragment are not part of the local name: "/pack.zip?v=2#top" still maps to
    // pack.zip and its pack.zip.temp.
    fetched = Pack("fetch " + Quote(nginx.HttpUrl("/pack.zip?v=2#top")) + data);
    EXPECT_EQ(fetched.status, 0) << fetched.output;
    EXPECT_EQ(Tree(ResData()), expected);
    // The partial file must not outlive a successful download.
    EXPECT_FALSE(std::filesystem::exists(Data() + "/pack.zip.temp"));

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
        // The usage text is exempt from the single-line form that the other failures have to keep.
        if (f.says != "usage") {
            EXPECT_TRUE(OneErrorLine(run)) << run.output;
        }
    }
}

TEST_F(PackToolTest, UnzipExtractsOrRefusesALocalArchive) {
    if (::access("./skyblast-pack", X_OK) != 0) {
        GTEST_SKIP() << "skyblast-pack is not built";
    }
    ToolRun run = Pack("unzip " + Quote(work.File("root/pack.zip")) + " " + Quote(work.File("out")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Tree(work.File("out")), expected);

    WriteZip(work.File("evil.zip"), {{"../evil.txt", "x"}});
    // With box/out as destination, "../evil.txt" would land at box/evil.txt, which is the path
    // checked at the end.
    run = Pack("unzip " + Quote(work.File("evil.zip")) + " " + Quote(work.File("box/out")));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(OneErrorLine(run)) << run.output;
    EXPECT_NE(run.output.find("'../evil.txt'"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(work.File("box/evil.txt")));
}

}  // namespace
