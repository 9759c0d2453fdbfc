// A plain TCP server on 127.0.0.1 for the web request tests. It records the
// exact bytes of every request it reads and answers each with bytes a test
// scripts, so tests see precisely what goes on the wire.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillo::engine::testing {

struct RecordedRequest {
    std::string raw;          // request line, headers and body, as read
    std::string requestLine;  // without CR LF
    std::string headerBlock;  // from the first header line to the empty line, inclusive
    std::string body;
};

struct ScriptedReply {
    std::string bytes;         // written as they are
    bool close = false;        // close the connection after writing
    bool hang = false;         // keep the connection open and never write again
};

class LoopbackServer {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:<port>"

    std::vector<RecordedRequest> Requests() const;
    // Waits until `count` requests were read; false after `seconds`.
    bool WaitForRequests(std::size_t count, int seconds) const;

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> openFds_;
    std::vector<std::thread> connections_;
    bool stopping_ = false;
};

// An answer with a Content-Length, e.g. Reply("200 OK", "X-A: 1\r\n", "body").
std::string Reply(const std::string& status, const std::string& headerLines,
                  const std::string& body);

}  // namespace quillo::engine::testing
