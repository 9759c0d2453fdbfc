// An HTTPS server on 127.0.0.1 with a self-signed certificate made at start.
// It answers every request it manages to read with "secret" and counts the
// connections it accepted, so a test can tell that a client reached it even
// when the client refused the certificate.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quillo::engine::testing {

class TlsLoopbackServer {
public:
    TlsLoopbackServer();
    ~TlsLoopbackServer();
    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    int port() const { return port_; }
    std::string BaseUrl() const;  // "https://127.0.0.1:<port>"

    // Waits until `count` handshakes ended (either way); false after `seconds`.
    bool WaitForHandshakes(int count, int seconds);
    int SucceededHandshakes();

private:
    void Loop();

    void* context_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int handshakes_ = 0;
    int succeeded_ = 0;
};

}  // namespace quillo::engine::testing
