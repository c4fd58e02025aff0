// HttpAsyncTransfer natively, against the scripted loopback server: how a transfer ends
// (complete, an error status, a refused connection, a refused head, a range), and
// stopping one mid-body, before its start or by letting it go.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <corvantis/net/HttpAsyncTransfer.h>
#include <engine/errors.h>

#include <gtest/gtest.h>

#include "http_fixtures.h"

using namespace Corvantis::NetTool;
using namespace HttpFixtures;

namespace {

// The letter depends on the position, so a body that starts at the wrong offset is noticed. Offset
// 600 holds 'c', since 600 % 26 is 2, whereas offset 0 holds 'a'.
std::string Letters(std::size_t size) {
    std::string body(size, 'x');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    return body;
}

// What the callbacks saw; they run on the transfer's thread, the test reads it after Done().
struct Seen {
    // Guards head and body; the other members are atomic, so the test can poll them while the
    // transfer runs.
    std::mutex mutex;
    std::optional<HttpResponseHead> head;
    std::string body;
    std::atomic<std::size_t> bytes{0};
    // Counts data callbacks that arrive after the test has set ended. The transfer itself never
    // touches that flag.
    std::atomic<int> callsAfterEnd{0};
    std::atomic<bool> ended{false};
};

// The value returned by the callback decides whether the transfer goes on; false ends it as
// Refused. The callback keeps a reference, so Seen must outlive the transfer, which is why the
// tests declare it first.
HttpTransfer::HeadCallback RecordHead(Seen& seen, bool accept = true) {
    return [&seen, accept](const HttpResponseHead& head) {
        std::lock_guard lock(seen.mutex);
        seen.head = head;
        return accept;
    };
}

HttpTransfer::DataCallback RecordData(Seen& seen) {
    return [&seen](const char* data, std::size_t size) {
        if (seen.ended.load()) {
            ++seen.callsAfterEnd;
        }
        std::lock_guard lock(seen.mutex);
        seen.body.append(data, size);
        // Raised only after the append, so a test that sees the count knows the bytes are already
        // in body.
        seen.bytes += size;
        return true;
    };
}

// Polls as a frame loop would, a frame every few milliseconds.
bool PollUntilDone(HttpAsyncTransfer& transfer, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // A steady clock keeps the limit correct when the system time changes. False means the limit
    // passed with the transfer still running, so the caller can fail instead of hanging.
    auto until = std::chrono::steady_clock::now() + limit;
    while (!transfer.Done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Fields not set here, such as rangeFrom, keep their defaults, so the request asks for the whole
// resource.
HttpTransferRequest Get(std::string url) {
    HttpTransferRequest request;
    request.url = std::move(url);
    request.timeoutMs = 5000;
    return request;
}

class HttpAsyncTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Route("/300", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            SendAll(fd, Reply(200, "OK", "", Letters(300)));
        });
        server.Route("/404", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            SendAll(fd, Reply(404, "Not Found", "", "the error page"));
        });
        // Serves the 1000 letters from the start of a "Range: bytes=N-" request.
        server.Route("/ranged", [](int fd, const FixtureRequest& request, const std::atomic<bool>&) {
            const std::string whole = Letters(1000);
            auto range = request.headers.find("range");
            // Without a usable range the route answers 200 with everything, so a client that
            // forgot the header would be caught by the status check.
            if (range == request.headers.end() || range->second.rfind("bytes=", 0) != 0) {
                SendAll(fd, Reply(200, "OK", "", whole));
                return;
            }
            // Skips the six characters of "bytes="; the number parser then stops at the dash. For
            // "bytes=600-" this gives 600, and the reply carries bytes 600 to 999, 400 in all.
            std::size_t from = std::stoul(range->second.substr(6));
            SendAll(fd, Reply(206, "Partial Content", "Content-Range: bytes " + std::to_string(from) + "-999/1000\r\n",
                              whole.substr(from)));
        });
        // The head and the first bytes of 100, then nothing until the client leaves.
        server.Route("/stall", [](int fd, const FixtureRequest&, const std::atomic<bool>& stopping) {
            // Three of the promised 100 bytes arrive, so the client goes on waiting for the other
            // 97 and can be stopped in the middle of a body.
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc");
            Stall(fd, stopping);
        });
    }

    FixtureServer server;
};

struct EndCase {
    const char* name;
    std::string url;
    // What the head callback returns.
    bool acceptHead;
    HttpTransferEnd end;
    std::string errorPart;  // empty: no error text
    std::string body;       // what reaches the data callback
    long status;
};

TEST_F(HttpAsyncTransferTest, EndsAsTheBlockingTransferWouldWhileThePollerGoesOn) {
    // The page sent with the 404 must not reach the data callback. With no listener on the port
    // there is no reply, hence status 0, and "onnect" matches the word with either a capital or a
    // small first letter. A refused head is not an error: the status stays 200 and there is no
    // error text.
    const EndCase cases[] = {
        {"complete", server.Url("/300"), true, HttpTransferEnd::Complete, "", Letters(300), 200},
        {"error status", server.Url("/404"), true, HttpTransferEnd::Failed,
         "The remote server returned an error: (404) Not Found.", "", 404},
        {"refused connection", "http://127.0.0.1:" + std::to_string(FreePort()) + "/x", true, HttpTransferEnd::Failed,
         "onnect", "", 0},
        {"head refused", server.Url("/300"), false, HttpTransferEnd::Refused, "", "", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because a transfer can be started only once.
        Seen seen;
        HttpAsyncTransfer transfer;
        EXPECT_FALSE(transfer.Done());  // not started
        transfer.Start(Get(c.url), RecordHead(seen, c.acceptHead), RecordData(seen));
        ASSERT_TRUE(PollUntilDone(transfer));
        const HttpTransferResult& result = transfer.Result();
        EXPECT_EQ(result.end, c.end) << result.error;
        if (c.errorPart.empty()) {
            EXPECT_EQ(result.error, "");
        } else {
            EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        }
        EXPECT_EQ(result.status, c.status);
        // Done() already means no more callbacks, but the lock keeps to the rule that body and
        // head are read under the mutex.
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.body, c.body);
        if (c.end == HttpTransferEnd::Complete) {
            ASSERT_TRUE(seen.head);
            EXPECT_EQ(seen.head->contentLength, static_cast<std::int64_t>(c.body.size()));
        }
    }
}

TEST_F(HttpAsyncTransferTest, ARangeAsksForTheRestAndTheHeadSaysWhichBytesCame) {
    Seen seen;
    HttpAsyncTransfer transfer;
    HttpTransferRequest request = Get(server.Url("/ranged"));
    // Only the first byte is given, which leaves the range open at the end: the header must read
    // "bytes=600-".
    request.rangeFrom = 600;
    transfer.Start(request, RecordHead(seen), RecordData(seen));
    ASSERT_TRUE(PollUntilDone(transfer));
    EXPECT_EQ(transfer.Result().end, HttpTransferEnd::Complete) << transfer.Result().error;
    EXPECT_EQ(transfer.Result().status, 206);
    ASSERT_EQ(server.Seen().size(), 1u);
    EXPECT_EQ(server.Seen()[0].headers["range"], "bytes=600-");
    std::lock_guard lock(seen.mutex);
    // Both levels are optional, the head and its range, and the lines below dereference them.
    ASSERT_TRUE(seen.head && seen.head->contentRange);
    EXPECT_EQ(seen.head->contentRange->first, 600);
    EXPECT_EQ(seen.head->contentRange->last, 999);
    EXPECT_EQ(seen.head->contentRange->total, 1000);
    // The length is that of the part sent, 999 - 600 + 1 = 400, and not the total of 1000.
    EXPECT_EQ(seen.head->contentLength, 400);
    EXPECT_EQ(seen.body, Letters(1000).substr(600));
}

TEST_F(HttpAsyncTransferTest, AbortMidBodyEndsStoppedPromptlyAndNoDataComesAfter) {
    Seen seen;
    HttpAsyncTransfer transfer;
    transfer.Start(Get(server.Url("/stall")), RecordHead(seen), RecordData(seen));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the whole "abc", so the abort is certain to fall inside the body and after the
    // head.
    while (seen.bytes.load() < 3 && std::chrono::steady_clock::now() < until) {
        EXPECT_FALSE(transfer.Done());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(seen.bytes.load(), 3u);
    auto before = std::chrono::steady_clock::now();
    transfer.Abort();
    // Two seconds is below the 5000 ms timeout of the request, so an abort that merely waited for
    // the timeout would fail here.
    ASSERT_TRUE(PollUntilDone(transfer, std::chrono::seconds(2)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    seen.ended.store(true);
    EXPECT_EQ(transfer.Result().end, HttpTransferEnd::Stopped);
    EXPECT_TRUE(transfer.Result().gotHead);
    // Gives a late callback the chance to show itself before the counter is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.callsAfterEnd.load(), 0);
    EXPECT_EQ(seen.body, "abc");
}

TEST_F(HttpAsyncTransferTest, AbortBeforeTheStartSendsNothing) {
    Seen seen;
    HttpAsyncTransfer transfer;
    // The abort is remembered. The later Start() must still bring the transfer to Done(), with the
    // end Stopped, but without any request reaching the server.
    transfer.Abort();
    transfer.Start(Get(server.Url("/300")), RecordHead(seen), RecordData(seen));
    ASSERT_TRUE(PollUntilDone(transfer));
    EXPECT_EQ(transfer.Result().end, HttpTransferEnd::Stopped);
    EXPECT_EQ(server.AllRequests(), 0);
}

TEST_F(HttpAsyncTransferTest, LettingGoOfARunningTransferStopsItWithoutWaitingForThePeer) {
    Seen seen;
    auto before = std::chrono::steady_clock::now();
    {
        // The inner scope ends the transfer's life while the server still stalls. Seen stays
        // outside it, so a callback arriving too late would be counted and would not write into a
        // destroyed object.
        HttpAsyncTransfer transfer;
        transfer.Start(Get(server.Url("/stall")), RecordHead(seen), RecordData(seen));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.bytes.load() < 3 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    seen.ended.store(true);
    // The time measured includes waiting for the first three bytes, hence a wider bound than in
    // the abort test.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.callsAfterEnd.load(), 0);
}

TEST_F(HttpAsyncTransferTest, WaitBlocksUntilTheEndAndASecondStartIsRefused) {
    Seen seen;
    HttpAsyncTransfer transfer;
    transfer.Start(Get(server.Url("/300")), RecordHead(seen), RecordData(seen));
    transfer.Wait();
    EXPECT_TRUE(transfer.Done());
    EXPECT_EQ(transfer.Result().end, HttpTransferEnd::Complete);
    // Refused even though the first transfer has ended. The checks that follow make sure no second
    // request went out and the first result was kept.
    EXPECT_THROW(transfer.Start(Get(server.Url("/300")), nullptr, nullptr), Engine::InvalidOperationError);
    EXPECT_EQ(server.Requests("/300"), 1);
    EXPECT_EQ(transfer.Result().end, HttpTransferEnd::Complete);
}

}  // namespace
