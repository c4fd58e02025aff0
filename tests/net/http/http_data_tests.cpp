// HttpData against local peers: the scripted fixture server for the awkward replies and
// nginx for TLS with a certificate authority made for the run.

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <corvantis/core/UpdateManagers.h>
#include <corvantis/net/HttpData.h>
#include <engine/errors.h>
#include <engine/statics.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "http_fixtures.h"
#include "test_support.h"

using Corvantis::NetTool::HttpData;
using Corvantis::NetTool::HttpSettings;
using namespace HttpFixtures;

namespace {

// Needs no lock: the callback runs inside engine.Step() on the test's own thread, not on the
// worker.
struct Outcome {
    int calls = 0;
    std::string key;
    std::optional<std::string> error;
    std::optional<HttpData::Body> body;
};

// Holds the outcome by reference, so the Outcome has to live as long as a callback may still come.
// Error and body are copied and can be examined after the request is gone.
HttpData::Callback Record(Outcome& outcome) {
    return [&outcome](const std::string& key, const std::optional<std::string>& error,
                      const std::optional<HttpData::Body>& body) {
        ++outcome.calls;
        outcome.key = key;
        outcome.error = error;
        outcome.body = body;
    };
}

// Steps frames until the request has been released and its callback ran.
void RunUntilCalled(TestSupport::HeadlessEngine& engine, const Outcome& outcome) {
    // On a timeout this returns with calls still at zero, and the checks in the tests then fail.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (outcome.calls == 0 && std::chrono::steady_clock::now() < until) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string Body(std::size_t size) {
    std::string body(size, 'x');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    return body;
}

class HttpDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Route("/300", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            SendAll(fd, Reply(200, "OK", "", Body(300)));
        });
        server.Route("/404", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            SendAll(fd, Reply(404, "Not Found", "", "missing"));
        });
        server.Route("/chunked", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            // The chunks of 5 and 6 bytes join to "hello world", and the closing chunk of size
            // zero marks a proper end. No Content-Length is given.
            SendAll(fd,
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
        });
        server.Route("/short", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            // The connection closes after 600 of the 1000 bytes announced.
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + Body(600));
        });
        server.Route("/huge", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            // Announces a thousand million bytes but sends 100, so a refusal can only come from
            // the announced length and not from the amount received.
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\nConnection: close\r\n\r\n" + Body(100));
        });
        server.Route("/to-file", [](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            // The redirect leads from HTTP to a local file, which the client must not open.
            SendAll(fd, Reply(302, "Found", "Location: file:///etc/hostname\r\n", ""));
        });
        server.Route("/redirect", [this](int fd, const FixtureRequest&, const std::atomic<bool>&) {
            SendAll(fd, Reply(302, "Found", "Location: " + server.Url("/300") + "\r\n", "moved"));
        });
        server.Route("/stall", [](int fd, const FixtureRequest&, const std::atomic<bool>& stopping) {
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc");
            Stall(fd, stopping);
        });
        server.Route("/headers", [](int fd, const FixtureRequest& request, const std::atomic<bool>&) {
            // The key is in lower case although the test sends X-Skyblast: the fixture's header
            // map is looked up by lower-case names.
            auto it = request.headers.find("x-skyblast");
            SendAll(fd, Reply(200, "OK", "", it == request.headers.end() ? "" : it->second));
        });
    }
    // Members are destroyed in reverse order, so the server and the engine are gone before the
    // settings return to their defaults.
    TestSupport::FreshStatics statics;  // the client's settings (a CA bundle) start and end at their defaults
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
    FixtureServer server;
};

struct ReplyCase {
    const char* path;
    std::optional<std::string> error;  // part of the error text; none: success
    std::optional<std::string> body;   // none: no body
};

TEST_F(HttpDataTest, RepliesBecomeOneCallbackWithErrorAndBody) {
    // Error and body are not exclusive: the short reply delivers its 600 bytes along with the
    // error. The chunked reply is reported as incomplete although all its text arrived. An error
    // status, an excessive length or a refused redirect yields no body.
    const ReplyCase cases[] = {
        {"/300", std::nullopt, Body(300)},
        {"/redirect", std::nullopt, Body(300)},
        {"/404", "(404) Not Found", std::nullopt},
        {"/chunked", HttpData::kIncompleteText, "hello world"},
        {"/short", HttpData::kIncompleteText, Body(600)},
        {"/huge", "larger than the limit", std::nullopt},
        {"/to-file", "file", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        auto data = HttpData::Send(server.Url(c.path), std::string("key") + c.path, Record(outcome));
        RunUntilCalled(engine, outcome);
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.key, std::string("key") + c.path);
        if (c.error) {
            ASSERT_TRUE(outcome.error);
            EXPECT_NE(outcome.error->find(*c.error), std::string::npos) << *outcome.error;
        } else {
            EXPECT_FALSE(outcome.error) << *outcome.error;
        }
        // An assertion that ends the test, since the next lines dereference the body.
        ASSERT_EQ(outcome.body.has_value(), c.body.has_value());
        if (c.body) {
            EXPECT_EQ(std::string(outcome.body->begin(), outcome.body->end()), *c.body);
            EXPECT_EQ(data->DownLoadedLength(), static_cast<std::int64_t>(c.body->size()));
        }
        EXPECT_TRUE(data->IsDisposed());
        // Further frames after the release show that the callback is not repeated.
        engine.Step(3);
        EXPECT_EQ(outcome.calls, 1);
    }
    // The file redirect must not turn into an HTTP request for the same path on this server
    // either.
    EXPECT_EQ(server.Requests("/etc/hostname"), 0);
}

TEST_F(HttpDataTest, CallbackRunsOnTheFirstCheckAfterTheWorkerEnds) {
    Outcome outcome;
    auto data = std::make_shared<HttpData>("k", server.Url("/300"), Record(outcome));
    data->SendAsync();
    // The second call has to be ignored; the request count at the end shows that the server was
    // asked once.
    data->SendAsync();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls without stepping the engine, so the worker's end and the callback can be told apart:
    // the request is done while calls is still zero, and one step then delivers it.
    while (!data->IsDone() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(data->IsDone());
    EXPECT_EQ(outcome.calls, 0);
    engine.Step();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(server.Requests("/300"), 1);
}

TEST_F(HttpDataTest, HeadersAreSent) {
    Outcome outcome;
    // The route echoes the header's value as the body, so receiving "wing" proves that it was
    // sent.
    HttpData::HttpSendHaveHeader(server.Url("/headers"), "h", {{"X-Skyblast", "wing"}}, Record(outcome));
    RunUntilCalled(engine, outcome);
    ASSERT_TRUE(outcome.body);
    EXPECT_EQ(std::string(outcome.body->begin(), outcome.body->end()), "wing");
}

TEST_F(HttpDataTest, DisposeDuringAStallReturnsPromptlyWithoutCallback) {
    Outcome outcome;
    auto data = HttpData::Send(server.Url("/stall"), "s", Record(outcome));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Three bytes received mean the worker is now stuck waiting for the remaining 97, the state in
    // which Dispose() must still return quickly.
    while (data->DownLoadedLength() < 3 && std::chrono::steady_clock::now() < until) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(data->DownLoadedLength(), 3);
    auto before = std::chrono::steady_clock::now();
    data->Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    engine.Step(3);
    // Disposing drops the callback altogether; it is not called with an error instead.
    EXPECT_EQ(outcome.calls, 0);
}

// The trusted authorities a run added go with the registered resets, so a later run's
// transfers do not trust them.
TEST(HttpSettingsReset, ACABundleComesBackToNoneWithTheRegisteredResets) {
    // The bundle is only recorded here; no transfer runs, so the file need not exist.
    HttpSettings::SetCABundle("/a/run/of/its/own/ca.pem");
    Engine::Statics::ResetAll();
    EXPECT_EQ(HttpSettings::CABundle(), "");
}

TEST_F(HttpDataTest, OnlyHttpAndHttpsAddresses) {
    // The last two have no scheme and no host respectively. The constructor itself throws, before
    // anything could be sent.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "127.0.0.1/x", "http://"}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(HttpData("k", url, nullptr), Engine::ArgumentError);
    }
}

TEST_F(HttpDataTest, HttpsChecksTheCertificateAgainstTheConfiguredAuthority) {
    // Declared before nginx, so the server is destroyed before the folder holding its files.
    TestSupport::TempDir work;
    std::string root = work.File("root");
    std::filesystem::create_directories(root);
    std::ofstream(root + "/hello.txt") << "secure hello";
    Nginx nginx(work.File("nginx"), root);
    if (!nginx.Running()) {
        GTEST_SKIP() << "nginx is not available";
    }
    struct TlsCase {
        std::string url;
        bool trustTestCA;
        bool ok;
    };
    // The second address uses the name localhost, so the certificate has to be valid for that name
    // as well.
    const TlsCase cases[] = {
        {nginx.HttpsUrl("/hello.txt"), true, true},
        {nginx.HttpsUrl("/hello.txt", "localhost"), true, true},
        {nginx.HttpsUrl("/hello.txt"), false, false},  // the system store does not know the test CA
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The setting is shared by all requests, so each case sets it anew; otherwise the last
        // case would still trust the authority of the one before.
        HttpSettings::SetCABundle(c.trustTestCA ? nginx.CABundle() : "");
        Outcome outcome;
        HttpData::Send(c.url, "tls", Record(outcome));
        RunUntilCalled(engine, outcome);
        ASSERT_EQ(outcome.calls, 1);
        // Success is judged by the lack of an error. The untrusted case must end in one, still
        // delivered through a single callback.
        EXPECT_EQ(!outcome.error, c.ok) << outcome.error.value_or("");
        if (c.ok) {
            ASSERT_TRUE(outcome.body);
            EXPECT_EQ(std::string(outcome.body->begin(), outcome.body->end()), "secure hello");
        }
    }
}

}  // namespace
