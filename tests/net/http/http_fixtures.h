/*
 * Gives tests two HTTP peers of the same shape: an object that starts serving in its constructor,
 * builds URLs for its own port and stops in its destructor. FixtureServer runs one accept thread
 * that hands each connection to a worker, which reads one request head, records it and calls the
 * handler routed to that path. Handlers get the raw socket, so they can answer with SendAll and
 * Reply, cut the answer short or hold it with Stall. Routes, counts and client sockets are shared
 * under one mutex; the stop flag is atomic. Nginx makes certificates, picks ports, writes its
 * config, forks and polls until both ports accept, so a test asks Running() before it uses the
 * URLs.
 */
#pragma once
// Local peers for the HTTP tests, all on 127.0.0.1: a scripted server inside the test
// binary for replies no real server gives on purpose, and Debian's nginx (byte ranges,
// TLS with a certificate authority made by openssl for the run).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace HttpFixtures {

// send may take only part of the data, so the loop goes on from `sent`. MSG_NOSIGNAL makes a
// client that has gone show up as false here instead of a SIGPIPE that would end the test binary.
// Empty data returns true without a call.
inline bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The path is the raw request target with its query string, and stays empty when the request line
// lacks two spaces. A header sent twice keeps its last value.
struct FixtureRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

// A connection handler writes its reply on `fd`; `stopping` turns true at shutdown.
using FixtureHandler = std::function<void(int fd, const FixtureRequest& request, const std::atomic<bool>& stopping)>;

// `headers` is pasted in front of Content-Length, so each header in it must end with its own CRLF,
// as in "X-A: 1\r\n"; an empty string adds none. The length is taken from `body`, so a handler
// that wants a wrong length has to build its text itself.
inline std::string Reply(int status, const std::string& reason, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// One thread per connection; every request closes its connection.
class FixtureServer {
public:
    FixtureServer() {
        mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, which getsockname reads back below, so test
        // runs side by side do not collide.
        address.sin_port = 0;
        if (::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(mListen, 16) != 0) {
            std::abort();
        }
        socklen_t length = sizeof(address);
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        // Started last, when the socket listens and mPort is set. The members declared after
        // mAccept are already built by then, because this is the constructor body.
        mAccept = std::thread([this] { AcceptLoop(); });
    }
    // The order matters. The flag goes first, then the shutdown of the listening socket wakes
    // accept4. Once the accept thread is joined, no new client or worker can appear, so the two
    // loops below see the full lists.
    ~FixtureServer() {
        mStopping.store(true);
        ::shutdown(mListen, SHUT_RDWR);
        mAccept.join();
        {
            // A worker removes its descriptor from mClients and closes it under this same lock, so
            // each number in the list still belongs to an open client socket. The shutdown wakes
            // workers blocked in recv or poll.
            std::lock_guard lock(mMutex);
            for (int fd : mClients) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        // Joined without the mutex, because each worker takes it at its end and would otherwise
        // wait for this thread forever.
        for (auto& worker : mWorkers) {
            worker.join();
        }
        ::close(mListen);
    }
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // May be called while the server runs. A second call for the same path replaces the handler
    // for later requests; a request already being served keeps its own copy.
    void Route(const std::string& path, FixtureHandler handler) {
        std::lock_guard lock(mMutex);
        mRoutes[path] = std::move(handler);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    int Port() const { return mPort; }
    // Requests without a route count too, since Serve counts before it looks at the handler.
    int Requests(const std::string& path) const {
        std::lock_guard lock(mMutex);
        auto it = mCounts.find(path);
        return it == mCounts.end() ? 0 : it->second;
    }
    int AllRequests() const {
        std::lock_guard lock(mMutex);
        int sum = 0;
        for (const auto& [path, count] : mCounts) {
            sum += count;
        }
        return sum;
    }
    // Returns a copy, so the caller can walk it while workers go on adding requests.
    std::vector<FixtureRequest> Seen() const {
        std::lock_guard lock(mMutex);
        return mSeen;
    }

private:
    void AcceptLoop() {
        for (;;) {
            // A negative result ends the thread; this is how the destructor's shutdown stops it.
            int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            // A connection accepted just as the stop begins is closed without a worker.
            if (mStopping.load()) {
                ::close(fd);
                return;
            }
            // The descriptor is listed before its worker starts, so the worker's erase at the end
            // finds it. Finished threads stay in mWorkers until the destructor joins them.
            std::lock_guard lock(mMutex);
            mClients.push_back(fd);
            mWorkers.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd) {
        std::string head;
        char buffer[4096];
        // The head can arrive in pieces, so reading goes on until the blank line. Body bytes that
        // came along stay in `head` but are not parsed. If the client closes early, whatever came
        // is still parsed and counted, perhaps under an empty path.
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        FixtureRequest request;
        auto lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        auto a = first.find(' ');
        // With no space found, a + 1 wraps to 0; the check below then rejects the line because `a`
        // is npos.
        auto b = first.find(' ', a + 1);
        if (a != std::string::npos && b != std::string::npos) {
            // For "GET /a?x=1 HTTP/1.1", a is 3 and b is 10, so six characters from index 4 give
            // "/a?x=1".
            request.path = first.substr(a + 1, b - a - 1);
        }
        // Without a line end, `at` starts at the end of the data and the header loop is skipped.
        std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            auto end = head.find("\r\n", at);
            // end == at is the blank line that closes the head; what follows it is body.
            if (end == std::string::npos || end == at) {
                break;
            }
            std::string line = head.substr(at, end - at);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& c : name) {
                    // tolower is undefined for negative values other than EOF, hence the cast
                    // through unsigned char.
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') {
                    value.erase(value.begin());
                }
                request.headers[name] = value;
            }
            at = end + 2;
        }
        // The handler is copied under the lock and run outside it, because it may hold its
        // connection for long while other workers and the test's own queries need the mutex.
        FixtureHandler handler;
        {
            std::lock_guard lock(mMutex);
            // Counted and recorded before the reply goes out, so a client that has its answer
            // finds the request already in Requests() and Seen().
            ++mCounts[request.path];
            mSeen.push_back(request);
            auto it = mRoutes.find(request.path);
            if (it != mRoutes.end()) {
                handler = it->second;
            }
        }
        if (handler) {
            handler(fd, request, mStopping);
        } else {
            SendAll(fd, Reply(404, "Not Found", "", "no such fixture"));
        }
        ::shutdown(fd, SHUT_WR);
        // Wait for the client to close, so it reads everything before the reset.
        pollfd p{fd, POLLIN, 0};
        // At most 50 polls of 20 ms, about one second for a silent client. Data that still arrives
        // is read and dropped, and a stop ends the wait early.
        for (int i = 0; i < 50 && !mStopping.load(); ++i) {
            if (::poll(&p, 1, 20) > 0) {
                if (::recv(fd, buffer, sizeof(buffer), 0) <= 0) {
                    break;
                }
            }
        }
        // Erase and close happen under one lock; otherwise the destructor could shut down a number
        // the system had already given to another file.
        std::lock_guard lock(mMutex);
        std::erase(mClients, fd);
        ::close(fd);
    }

    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::thread mAccept;
    // Guards the routes, counts, seen requests and client list. Mutable so that the const queries
    // can lock it.
    mutable std::mutex mMutex;
    std::map<std::string, FixtureHandler> mRoutes;
    std::map<std::string, int> mCounts;
    std::vector<FixtureRequest> mSeen;
    std::vector<int> mClients;
    std::vector<std::thread> mWorkers;
};

// Holds the connection open after the head until the server stops or the client leaves.
inline void Stall(int fd, const std::atomic<bool>& stopping) {
    pollfd p{fd, POLLIN, 0};
    char buffer[256];
    // The 20 ms poll bounds how late the stop flag is noticed. Bytes from the client are read and
    // dropped; only a close or an error ends the wait before the stop.
    while (!stopping.load()) {
        if (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, sizeof(buffer), 0) <= 0) {
            return;
        }
    }
}

// Binds to port 0, reads the number back and releases it. The port is free only at that moment, so
// the caller must be ready for another process to take it first, as the retries in Nginx are.
inline int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// True as soon as something on loopback accepts a TCP connection on the port. No HTTP or TLS is
// spoken, and the connection is closed at once.
inline bool CanConnect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

inline std::string FindNginx() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return "";
}

// nginx serving `root` over http and https on loopback, with a CA and a server
// certificate (for 127.0.0.1 and localhost) made by openssl in `work`.
class Nginx {
public:
    // When nginx is not installed, openssl fails or five starts fail, the object is still built
    // but Running() is false.
    Nginx(const std::string& work, const std::string& root) : mWork(work) {
        std::string nginx = FindNginx();
        if (nginx.empty()) {
            return;
        }
        // The config points the error log and temporary paths into this directory, so it must
        // exist before nginx starts.
        std::filesystem::create_directories(work + "/logs");
        if (!MakeCertificates()) {
            return;
        }
        for (int tries = 0; tries < 5 && mPid <= 0; ++tries) {
            mHttpPort = FreePort();
            mHttpsPort = FreePort();
            // Written anew for each try, because the ports are part of the file.
            WriteConfig(root);
            mPid = ::fork();
            // The child silences its output and becomes nginx. If execl fails, _exit leaves
            // without running the test binary's exit handlers or flushing its copied buffers, and
            // the parent sees the exit in waitpid below.
            if (mPid == 0) {
                int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::execl(nginx.c_str(), nginx.c_str(), "-p", work.c_str(), "-c", (work + "/nginx.conf").c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Both ports have to accept before the constructor returns, so tests need no wait of
            // their own.
            while (!(CanConnect(mHttpPort) && CanConnect(mHttpsPort))) {
                int status = 0;
                if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                    mPid = -1;  // a port was taken meanwhile: try others
                    break;
                }
                // A child that lives but does not listen within five seconds is stopped; Stop sets
                // mPid to -1, so the outer loop tries new ports.
                if (std::chrono::steady_clock::now() > until) {
                    Stop();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ~Nginx() { Stop(); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool Running() const { return mPid > 0; }
    std::string HttpUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(mHttpPort) + path;
    }
    std::string HttpsUrl(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(mHttpsPort) + path;
    }
    std::string CABundle() const { return mWork + "/ca.pem"; }

private:
    bool MakeCertificates() {
        std::string w = mWork;
        // The temporary stream closes at the end of this statement, so the file is complete when
        // openssl reads it.
        std::ofstream(w + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                         "basicConstraints=CA:FALSE\n";
        std::string quiet = " >/dev/null 2>&1";
        // Three chained steps: a self-signed CA, a server key with its request, and the request
        // signed by that CA with the names from san.ext. The && makes the exit code 0 only when
        // all three succeed. Quotes around the paths allow spaces in the work directory.
        std::string commands = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=SkyblastTestCA -keyout '" +
                               w + "/ca.key' -out '" + w + "/ca.pem'" + quiet +
                               " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout '" + w +
                               "/server.key' -out '" + w + "/server.csr'" + quiet + " && openssl x509 -req -in '" + w +
                               "/server.csr' -CA '" + w + "/ca.pem' -CAkey '" + w +
                               "/ca.key' -CAcreateserial -days 2 -extfile '" + w + "/san.ext' -out '" + w +
                               "/server.pem'" + quiet;
        return std::system(commands.c_str()) == 0;
    }
    void WriteConfig(const std::string& root) {
        std::ofstream conf(mWork + "/nginx.conf");
        // With the daemon and the master process off, nginx stays the very process that was
        // forked, so mPid is the one to signal and wait for. The pid, log and temporary paths lie
        // under the work directory, away from system directories an ordinary user may not write.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << mWork << "/nginx.pid;\n"
             << "error_log " << mWork << "/logs/error.log;\nevents { worker_connections 64; }\n"
             << "http {\n  access_log off;\n  client_body_temp_path " << mWork << "/logs;\n"
             << "  proxy_temp_path " << mWork << "/logs;\n  fastcgi_temp_path " << mWork << "/logs;\n"
             << "  uwsgi_temp_path " << mWork << "/logs;\n  scgi_temp_path " << mWork << "/logs;\n"
             << "  default_type application/octet-stream;\n  sendfile on;\n"
             << "  server {\n    listen 127.0.0.1:" << mHttpPort << ";\n"
             << "    listen 127.0.0.1:" << mHttpsPort << " ssl;\n"
             << "    ssl_certificate " << mWork << "/server.pem;\n"
             << "    ssl_certificate_key " << mWork << "/server.key;\n"
             << "    root " << root << ";\n  }\n}\n";
    }
    // Waits for nginx to end, so its ports are released and no zombie is left. Setting mPid to -1
    // makes a second call harmless.
    void Stop() {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            int status = 0;
            ::waitpid(mPid, &status, 0);
            mPid = -1;
        }
    }

    std::string mWork;
    pid_t mPid = -1;
    int mHttpPort = 0;
    int mHttpsPort = 0;
};

}  // namespace HttpFixtures
