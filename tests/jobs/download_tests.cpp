// Downloads against nginx (byte ranges, TLS) and the scripted fixture server (replies
// that break the rules), with real files in a fresh folder per test.

#include <chrono>
#include <filesystem>
#include <thread>

#include <corvantis/jobs/DownLoadGroup.h>
#include <corvantis/jobs/DownLoadObject.h>
#include <corvantis/jobs/DownLoadTask.h>
#include <corvantis/net/HttpTransfer.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "http_fixtures.h"
#include "jobs_fixtures.h"
#include "test_support.h"

using namespace Corvantis::DownLoad;
using namespace HttpFixtures;
using namespace JobsFixtures;
using Corvantis::NetTool::HttpSettings;

namespace {

// 716813 bytes, the same on every run because Noise depends only on size and seed. The expected
// byte counts in the tests below are worked out from this length.
const std::string kSource = Noise(700 * 1024 + 13, 7);

// Serves kSource; `mode` says how it treats a Range header.
enum class RangeMode { Honour, Ignore, WrongRange, Refuse416 };

// The handler takes `mode` by value, so it stays valid after Serve has returned. A request without
// a Range header gets the whole file with a 200 in each mode, which is what lets a client that
// starts over succeed even on the WrongRange and Refuse416 routes.
FixtureHandler Serve(RangeMode mode) {
    return [mode](int fd, const FixtureRequest& request, const std::atomic<bool>&) {
        auto range = request.headers.find("range");
        if (range == request.headers.end() || mode == RangeMode::Ignore) {
            SendAll(fd, Reply(200, "OK", "", kSource));
            return;
        }
        // For "bytes=100000-" the text after '=' is "100000-"; stoul stops at the dash and gives
        // 100000. The end of the range is not read, so the reply runs to the end of the file.
        std::size_t from = std::stoul(range->second.substr(range->second.find('=') + 1));
        // A start at or past the end has no bytes to send, and a start past the end would make
        // substr below throw, so both are answered with 416 in the other modes too.
        if (mode == RangeMode::Refuse416 || from >= kSource.size()) {
            SendAll(fd, Reply(416, "Range Not Satisfiable",
                              "Content-Range: bytes */" + std::to_string(kSource.size()) + "\r\n", ""));
            return;
        }
        // In WrongRange a request from 100000 is answered from 50000. The Content-Range header
        // truthfully says 50000, so a client can notice the mismatch only by comparing it with
        // what it asked for.
        std::size_t first = mode == RangeMode::WrongRange ? from / 2 : from;
        std::string part = kSource.substr(first);
        SendAll(fd, Reply(206, "Partial Content",
                          "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(kSource.size() - 1) +
                              "/" + std::to_string(kSource.size()) + "\r\n",
                          part));
    };
}

// Polls for at most 20 seconds and returns either way, so callers must assert IsDone() themselves
// before they trust the result.
void WaitFinished(DownLoadObject& object) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!object.IsDone() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Gives each test the source file in Root() for nginx, an empty Dest() for the downloads, and one
// fixture route per kind of reply. Each route ends in /pack.bin, so every download from it aims at
// the same Complete() and Temp() paths.
class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        std::filesystem::create_directories(Root());
        std::filesystem::create_directories(Dest());
        WriteFile(Root() + "/pack.bin", kSource);
        server.Route("/honour/pack.bin", Serve(RangeMode::Honour));
        server.Route("/ignore/pack.bin", Serve(RangeMode::Ignore));
        server.Route("/wrong/pack.bin", Serve(RangeMode::WrongRange));
        server.Route("/refuse/pack.bin", Serve(RangeMode::Refuse416));
        server.Route("/404/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            SendAll(fd, Reply(404, "Not Found", "", "not here at all"));
        });
        server.Route("/short/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            // Declares 1000 bytes and sends 600. The Range header is not looked at, so a resumed
            // request gets the same start of the file again.
            SendAll(fd,
                    "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + kSource.substr(0, 600));
        });
        server.Route("/chunked/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            // A single chunk of 5 bytes, then the zero chunk that ends the body. The end is
            // explicit although no total length is ever declared.
            SendAll(
                fd,
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
        });
        server.Route("/stall/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>& stopping) {
            // Sends 5 of the 5000 declared bytes, so the client knows that more is due and has to
            // wait for it.
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n12345");
            Stall(fd, stopping);
        });
        server.Route("/to-file/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            SendAll(fd, Reply(301, "Moved", "Location: file:///etc/hostname\r\n", ""));
        });
    }

    std::string Root() const { return work.File("root"); }
    std::string Dest() const { return work.File("dest"); }
    // Tests write this file to imitate an earlier broken run, and look at it afterwards to see
    // what a failed run left for resuming.
    std::string Temp() const { return Dest() + "/pack.bin.temp"; }
    std::string Complete() const { return Dest() + "/pack.bin"; }

    // Declared first, so it is built before the other members and destroyed after them.
    TestSupport::FreshStatics statics;  // the client's settings, and no task left running, before and after
    TestSupport::TempDir work;
    TestSupport::LogCapture log;
    FixtureServer server;
};

// Each row ends with the same file, so the hash alone cannot tell a resume from a fresh start. The
// count of received bytes does: 616813 when the 100000-byte prefix is kept, 716813 when the file
// is fetched whole.
TEST_F(DownloadTest, ResumeTableEndsWithTheSourceFile) {
    Nginx nginx(work.File("nginx"), Root());
    if (!nginx.Running()) {
        GTEST_SKIP() << "nginx is not available";
    }
    // The HTTPS row needs this to accept the certificate of the test's nginx, so it has to be set
    // before the table runs.
    HttpSettings::SetCABundle(nginx.CABundle());
    struct Case {
        const char* name;
        std::string url;
        std::string temp;  // left by an earlier run; empty: none
        bool clear;
        std::int64_t transferred;  // bytes received in this run
    };
    const std::int64_t size = static_cast<std::int64_t>(kSource.size());
    const std::string prefix = kSource.substr(0, 100000);
    // Rows that should resume start from a true prefix of the source. Most rows that should start
    // over hold noise from another seed, so keeping even a part of it would spoil the final hash.
    const Case cases[] = {
        {"fresh", nginx.HttpUrl("/pack.bin"), "", false, size},
        {"resume", nginx.HttpUrl("/pack.bin"), prefix, false, size - 100000},
        {"resume over tls", nginx.HttpsUrl("/pack.bin"), prefix, false, size - 100000},
        {"clear drops the partial file", nginx.HttpUrl("/pack.bin"), Noise(5000, 3), true, size},
        {"temp longer than the file: 416, start over", nginx.HttpUrl("/pack.bin"), Noise(size + 10, 4), false, size},
        {"range ignored: 200 rewrites from 0", server.Url("/ignore/pack.bin"), Noise(100000, 5), false, size},
        {"another range: start over", server.Url("/wrong/pack.bin"), Noise(100000, 6), false, size},
        {"416 from the fixture: start over", server.Url("/refuse/pack.bin"), prefix, false, size},
        {"fixture resume", server.Url("/honour/pack.bin"), prefix, false, size - 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's complete file, which would otherwise satisfy the checks of a
        // download that wrote nothing.
        std::filesystem::remove_all(Dest());
        std::filesystem::create_directories(Dest());
        if (!c.temp.empty()) {
            WriteFile(Temp(), c.temp);
        }
        DownLoadObject object(c.url, Dest(), c.clear);
        object.StartDownLoadAsync();
        WaitFinished(object);
        ASSERT_TRUE(object.IsDone());
        EXPECT_FALSE(object.Error()) << object.Error().value_or("");
        // Only bytes that go into the file count. For /wrong the refused 206 offers 666813 bytes
        // and the second request 716813, yet the expected value is 716813.
        EXPECT_EQ(object.DownLoadedLength(), c.transferred);
        EXPECT_FALSE(std::filesystem::exists(Temp()));
        // Comparing digests keeps a failure message to two short hex strings instead of 700 KB of
        // binary.
        EXPECT_EQ(Sha256(ReadFile(Complete())), Sha256(kSource));
    }
}

// An earlier complete file must survive a failed run unchanged, so new data may reach the final
// name only after the download has succeeded. StartDownLoad blocks until the run is over, which is
// why the results are read without waiting.
TEST_F(DownloadTest, FaultyRepliesNeverBecomeTheCompleteFile) {
    struct Case {
        const char* path;
        std::string error;
        std::optional<std::string> temp;  // expected temp contents; none: no temp file
    };
    // An error status or a refused redirect leaves no temp file, so its body can never be mistaken
    // for the start of the pack. A body cut short leaves its 600 bytes for a later resume.
    const Case cases[] = {
        {"/404/pack.bin", DownLoadObject::kNoResponseText, std::nullopt},
        {"/short/pack.bin", DownLoadObject::kInterruptedText, kSource.substr(0, 600)},
        {"/to-file/pack.bin", DownLoadObject::kNoResponseText, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove_all(Dest());
        std::filesystem::create_directories(Dest());
        WriteFile(Complete(), "the old complete file");
        DownLoadObject object(server.Url(c.path), Dest(), false);
        object.StartDownLoad();
        ASSERT_TRUE(object.Error());
        EXPECT_EQ(*object.Error(), c.error);
        EXPECT_EQ(ReadFile(Complete()), "the old complete file");
        // An assertion rather than an expectation, so the contents are compared only when the
        // file's presence is as expected.
        ASSERT_EQ(std::filesystem::exists(Temp()), c.temp.has_value());
        if (c.temp) {
            EXPECT_EQ(ReadFile(Temp()), *c.temp);
        }
    }
    // The path of the file: redirect must not be requested from the HTTP server either.
    EXPECT_EQ(server.Requests("/etc/hostname"), 0);
}

// The length shows what happened to the old temp, since both pieces begin with the same bytes: 600
// means it was cut and rewritten, 1000 would mean overwritten in place, and 1600 appended to.
TEST_F(DownloadTest, ResumingAfterAShortReplyKeepsBothParts) {
    WriteFile(Temp(), kSource.substr(0, 1000));
    DownLoadObject object(server.Url("/short/pack.bin"), Dest(), false);
    object.StartDownLoad();  // the fixture ignores the range: the temp is rewritten from 0
    EXPECT_EQ(ReadFile(Temp()), kSource.substr(0, 600));
}

TEST_F(DownloadTest, ChunkedReplyWithoutLengthIsComplete) {
    DownLoadObject object(server.Url("/chunked/pack.bin"), Dest(), false);
    object.StartDownLoad();
    EXPECT_FALSE(object.Error()) << object.Error().value_or("");
    // -1 stands for a length the server did not declare. It must not be taken for a size that the
    // 5 received bytes fail to match.
    EXPECT_EQ(object.ContentLength(), -1);
    EXPECT_EQ(ReadFile(Complete()), "hello");
}

TEST_F(DownloadTest, UnreachableHostIsAskedFourTimes) {
    WriteFile(Temp(), "partial");
    DownLoadObject object("http://127.0.0.1:" + std::to_string(FreePort()) + "/pack.bin", Dest(), false);
    object.StartDownLoad();
    ASSERT_TRUE(object.Error());
    EXPECT_EQ(*object.Error(), DownLoadObject::kNoResponseText);
    std::vector<std::string> attempts;
    for (const auto& text : log.Texts()) {
        if (text.rfind("ReadNetByte 获取Response失败,尝试次数", 0) == 0) {
            // Cuts the text after the attempt number. The search for the comma starts at 尝试次数
            // because the message has an earlier comma just before that word, which would cut the
            // number off.
            attempts.push_back(text.substr(0, text.find(',', text.find("尝试次数"))));
        }
    }
    // Stops the test on a wrong count, as the loop below indexes four entries.
    ASSERT_EQ(attempts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(attempts[static_cast<std::size_t>(i)],
                  "ReadNetByte 获取Response失败,尝试次数" + std::to_string(i + 1));
    }
    // No reply means no reason to drop the partial file, so it stays for a later resume.
    EXPECT_EQ(ReadFile(Temp()), "partial");
    EXPECT_FALSE(std::filesystem::exists(Complete()));
}

TEST_F(DownloadTest, UnusableFileNamesAreRefusedBeforeAnyRequest) {
    // Slashes in the query and the fragment do not count as path separators, and a host without a
    // path gives no name.
    EXPECT_EQ(FileNameFromUrl("http://h/dir/pack.zip?x=1/2#f/g"), "pack.zip");
    EXPECT_EQ(FileNameFromUrl("http://h"), "");
    const std::string base = server.Url("");
    // The names are empty, dots, or hold a control character. The 251-byte name fits the usual
    // 255-byte limit by itself, but with ".temp" it makes 256. The literal with \x01 is split
    // because a hex escape takes every hex digit after it, so "\x01b" would be the single byte
    // 0x1b.
    for (const std::string& url : {base + "/", base + "/dir/", base + "/.", base + "/..", base + "/a/..?x",
                                   base + "/a\x01"
                                          "b",
                                   base + "/" + std::string(251, 'n'), base}) {
        SCOPED_TRACE(url);
        DownLoadObject object(url, Dest(), false);
        object.StartDownLoad();
        EXPECT_TRUE(object.Error());
    }
    // Refusal has to come before the network and the disk are touched: no request was made and no
    // temp file was created.
    EXPECT_EQ(server.AllRequests(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(Dest()));
}

TEST_F(DownloadTest, DisposeStopsAStalledTransferPromptlyAndKeepsTheTemp) {
    DownLoadObject object(server.Url("/stall/pack.bin"), Dest(), false);
    object.StartDownLoadAsync();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Once the five bytes have arrived the first job is surely running, so both the refusal of the
    // second job and Dispose are tried on a live transfer.
    while (object.DownLoadedLength() < 5 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A second job for the same target file is refused while the first runs.
    DownLoadObject second(server.Url("/honour/pack.bin"), Dest(), false);
    second.StartDownLoad();
    ASSERT_TRUE(second.Error());
    EXPECT_NE(second.Error()->find("Another download"), std::string::npos);
    // The second job has another URL but the same target path, and it is turned away before it
    // sends a request.
    EXPECT_EQ(server.Requests("/honour/pack.bin"), 0);

    auto before = std::chrono::steady_clock::now();
    object.Dispose();
    // The server sends nothing more, so Dispose must break the wait itself. The checks below read
    // the error and the temp file at once, so the transfer has to be over when Dispose returns.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    ASSERT_TRUE(object.Error());
    EXPECT_EQ(*object.Error(), DownLoadObject::kInterruptedText);
    EXPECT_EQ(ReadFile(Temp()), "12345");
    EXPECT_FALSE(std::filesystem::exists(Complete()));
}

// Bodies that would never end, or end far too late: the limits break them off.
TEST_F(DownloadTest, LimitsBreakOffHostileBodies) {
    const std::string small = kSource.substr(0, 2000);
    // No declared length, and no end: zeros until the client leaves.
    server.Route("/endless/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>& stopping) {
        SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string block(64 * 1024, '\0');
        // SendAll returns false once the client has gone, which ends the loop; `stopping` ends it
        // when the server shuts down.
        while (!stopping.load() && SendAll(fd, block)) {
        }
    });
    server.Route("/huge/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>& stopping) {
        // The declared size does not fit in 32 bits, and only five bytes follow. The refusal must
        // therefore come from the header, not from counting what arrives.
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\nConnection: close\r\n\r\n12345");
        Stall(fd, stopping);
    });
    // A few bytes at once, then a trickle of a byte every 20 ms; a range is served whole.
    server.Route(
        "/trickle/pack.bin", [small](int fd, const FixtureRequest& request, const std::atomic<bool>& stopping) {
            // Only the resumed run at the end of the test sends a range, and it gets the rest
            // without delay.
            auto range = request.headers.find("range");
            if (range != request.headers.end()) {
                std::size_t from = std::stoul(range->second.substr(range->second.find('=') + 1));
                SendAll(fd, Reply(206, "Partial Content",
                                  "Content-Range: bytes " + std::to_string(from) + "-" +
                                      std::to_string(small.size() - 1) + "/" + std::to_string(small.size()) + "\r\n",
                                  small.substr(from)));
                return;
            }
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(small.size()) +
                            "\r\nConnection: close\r\n\r\n" + small.substr(0, 100));
            // About 15 bytes in 300 ms at best, well under the 100 of stallBytes. The remaining
            // 1900 bytes would take at least 38 seconds, longer than WaitFinished waits, so the
            // test passes only if the limit ends the transfer.
            for (std::size_t i = 100; i < small.size() && !stopping.load(); ++i) {
                if (!SendAll(fd, small.substr(i, 1))) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    // A part, as if a range had been asked for: no complete file however short.
    server.Route("/part/pack.bin", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
        SendAll(fd, Reply(206, "Partial Content", "Content-Range: bytes 5-9/212\r\n", "56789"));
    });

    DownloadLimits limits;
    // Two blocks of the endless body, 131072 bytes, already go over this.
    limits.maxBytes = 100000;
    limits.stallMs = 300;
    limits.stallBytes = 100;
    struct Case {
        const char* path;
        std::string error;  // a part of the error text
        bool keepsTemp;
    };
    // Only an interrupted transfer keeps its temp file. A body that is too large, or a part nobody
    // asked for, would be no use to a resume.
    const Case cases[] = {
        {"/endless/pack.bin", "larger than the download limit of 100000 bytes", false},
        {"/huge/pack.bin", "The file of 5000000000 bytes is larger than the download limit of 100000 bytes", false},
        {"/part/pack.bin", "part of the file (bytes 5-9) to a request for the whole file", false},
        {"/trickle/pack.bin", DownLoadObject::kInterruptedText, true},  // last: its temp file is resumed below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove_all(Dest());
        std::filesystem::create_directories(Dest());
        DownLoadObject object(server.Url(c.path), Dest(), false);
        object.SetLimits(limits);
        object.StartDownLoadAsync();
        WaitFinished(object);
        ASSERT_TRUE(object.IsDone());
        ASSERT_TRUE(object.Error());
        EXPECT_NE(object.Error()->find(c.error), std::string::npos) << *object.Error();
        // Holds for the endless body as well: the bytes that would pass the limit are not counted
        // as downloaded.
        EXPECT_LE(object.DownLoadedLength(), limits.maxBytes);
        EXPECT_FALSE(std::filesystem::exists(Complete()));
        EXPECT_EQ(std::filesystem::exists(Temp()), c.keepsTemp);
    }

    // The stalled download was interrupted, not lost: the next run resumes it.
    std::int64_t kept = static_cast<std::int64_t>(std::filesystem::file_size(Temp()));
    // The first 100 bytes were sent in one go, before the trickle. How many more arrived depends
    // on timing, so the checks below work from the measured size.
    EXPECT_GE(kept, 100);
    EXPECT_EQ(ReadFile(Temp()), small.substr(0, static_cast<std::size_t>(kept)));
    DownLoadObject again(server.Url("/trickle/pack.bin"), Dest(), false);
    again.SetLimits(limits);
    again.StartDownLoad();
    EXPECT_FALSE(again.Error()) << again.Error().value_or("");
    // With 110 bytes kept, for example, the second run must receive 1890.
    EXPECT_EQ(again.DownLoadedLength(), static_cast<std::int64_t>(small.size()) - kept);
    EXPECT_EQ(ReadFile(Complete()), small);
}

TEST_F(DownloadTest, TaskRefusesASecondDownloadOfTheSameUrlWhileTheFirstRuns) {
    TestSupport::HeadlessEngine engine;
    std::string url = server.Url("/honour/pack.bin");
    int finished = 0;
    // Starts with a value, so the check for no error at the end passes only if the callback has
    // really cleared it.
    std::optional<std::string> error = "unset";
    // Changes plain variables that the loop below reads, so it has to run on this thread, within
    // engine.Step().
    auto onFinished = [&](const std::string& file, const std::optional<std::string>& e) {
        ++finished;
        error = e;
        EXPECT_EQ(file, Complete());
    };
    ASSERT_TRUE(DownLoadTask::DownLoadFileAsync(url, Dest(), false, onFinished, nullptr));
    // Drops what the first start logged, so that the comparison below sees the refusal alone.
    log.Clear();
    EXPECT_FALSE(DownLoadTask::DownLoadFileAsync(url, Dest(), false, onFinished, nullptr));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"有相同URL文件正在下载当中.URL = " + url});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (finished == 0 && std::chrono::steady_clock::now() < until) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(finished, 1);
    EXPECT_FALSE(error);
    EXPECT_EQ(Sha256(ReadFile(Complete())), Sha256(kSource));
    // A finished task leaves the map, and this frees its URL: the next call for the same URL is
    // accepted.
    EXPECT_EQ(DownLoadTask::sDownLoadMap().Count(), 0);
    EXPECT_TRUE(DownLoadTask::DownLoadFileAsync(url, Dest(), true, nullptr, nullptr));
    engine.Step();
}

// The running tasks are the process's: a run that ends while one still runs (its server
// stalled) must not hand it to the next run, where it would keep its URL busy and could
// call back into code that has gone.
TEST_F(DownloadTest, ATaskStillRunningWhenItsRunEndsIsDisposedByTheNextRunsFreshStart) {
    std::string url = server.Url("/stall/pack.bin");
    int finished = 0;
    {
        // The inner scope ends the engine while the server still holds the transfer open, as a run
        // that quits in mid-download would.
        TestSupport::HeadlessEngine engine;
        ASSERT_TRUE(DownLoadTask::DownLoadFileAsync(
            url, Dest(), false, [&](const std::string&, const std::optional<std::string>&) { ++finished; }, nullptr));
        engine.Step();
    }
    // A second instance beside the fixture's own; building it has to dispose the task left in the
    // map.
    TestSupport::FreshStatics nextRun;
    EXPECT_EQ(DownLoadTask::sDownLoadMap().Count(), 0);
    EXPECT_EQ(finished, 0);  // disposed, so its callback never runs
    TestSupport::HeadlessEngine engine;
    log.Clear();
    EXPECT_TRUE(DownLoadTask::DownLoadFileAsync(url, Dest(), false, nullptr, nullptr));
    // An empty log shows that the URL was not reported as still downloading.
    EXPECT_TRUE(log.Texts().empty());
    engine.Step();
}

TEST_F(DownloadTest, GroupReportsEveryFileAndRetriesOnlyTheFailedOne) {
    TestSupport::HeadlessEngine engine;
    // The three files share one name, so each needs its own folder; two downloads to the same
    // target would collide.
    std::filesystem::create_directories(Dest() + "/a");
    std::filesystem::create_directories(Dest() + "/b");
    std::filesystem::create_directories(Dest() + "/c");
    auto group = std::make_shared<DownLoadGroup>("pack", false);
    group->AddByUrl(server.Url("/honour/pack.bin"), Dest() + "/a", false);
    group->AddByUrl(server.Url("/404/pack.bin"), Dest() + "/b", false);
    group->AddByUrl(server.Url("/ignore/pack.bin"), Dest() + "/c", false);
    std::vector<std::string> files;
    std::optional<std::string> error;
    int calls = 0;
    float lastFraction = 0;
    group->FinishedDelegate = [&](const std::vector<std::string>& f, const std::optional<std::string>& e) {
        files = f;
        error = e;
        ++calls;
    };
    group->ProgressDelegate = [&](std::int64_t, std::int64_t, float fraction) { lastFraction = fraction; };
    group->StartAsync();
    log.Clear();
    // Refused because the group has started. The list of three files checked below confirms that
    // nothing was added.
    group->AddByUrl(server.Url("/honour/pack.bin"), Dest(), false);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"已经开始的任务不可插入新内容."});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (calls == 0 && std::chrono::steady_clock::now() < until) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(calls, 1);
    // The files come in the order they were added, and the failed one is listed too; only the
    // error text tells of the failure.
    EXPECT_EQ(files,
              (std::vector<std::string>{Dest() + "/a/pack.bin", Dest() + "/b/pack.bin", Dest() + "/c/pack.bin"}));
    // A '|' follows the message of the failed file, and the two files that succeeded add nothing.
    EXPECT_EQ(error, std::string(DownLoadObject::kNoResponseText) + "|");
    // At the end every file that answered has come whole (the one that did not declares
    // no length): the last progress report is all of it.
    EXPECT_FLOAT_EQ(lastFraction, 1.0f);
    EXPECT_TRUE(group->IsDone());

    // Counted before the retry, so that equal numbers afterwards prove that the finished files
    // were not requested again.
    int honoured = server.Requests("/honour/pack.bin");
    int ignored = server.Requests("/ignore/pack.bin");
    group->ReTryDownload();
    // The retry narrows the group to the failed file, so the second callback names that file
    // alone.
    ASSERT_EQ(group->groupList().size(), 1u);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (calls == 1 && std::chrono::steady_clock::now() < until) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(calls, 2);
    EXPECT_EQ(files, std::vector<std::string>{Dest() + "/b/pack.bin"});
    EXPECT_EQ(server.Requests("/honour/pack.bin"), honoured);
    EXPECT_EQ(server.Requests("/ignore/pack.bin"), ignored);
    group->Dispose();
}

}  // namespace
