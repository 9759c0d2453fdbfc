#include "tls_loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace quillo::engine::testing {
namespace {

SSL_CTX* Context(void* p) { return static_cast<SSL_CTX*>(p); }

// A fresh P-256 key and a certificate for 127.0.0.1 signed by itself.
SSL_CTX* MakeContext() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) throw std::runtime_error("key/cert");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("sign");

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate(context, cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("context");
    }
    return context;
}

}  // namespace

TlsLoopbackServer::TlsLoopbackServer() : context_(MakeContext()) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("bind/listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Loop(); });
}

TlsLoopbackServer::~TlsLoopbackServer() {
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
    SSL_CTX_free(Context(context_));
}

std::string TlsLoopbackServer::BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

bool TlsLoopbackServer::WaitForHandshakes(int count, int seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return handshakes_ >= count; });
}

int TlsLoopbackServer::SucceededHandshakes() {
    std::lock_guard lock(mutex_);
    return succeeded_;
}

// One connection at a time: the tests make one request at a time.
void TlsLoopbackServer::Loop() {
    for (;;) {
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) return;
        timeval wait{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        SSL* ssl = SSL_new(Context(context_));
        SSL_set_fd(ssl, fd);
        const bool ok = SSL_accept(ssl) == 1;
        {
            std::lock_guard lock(mutex_);
            ++handshakes_;
            if (ok) ++succeeded_;
        }
        changed_.notify_all();
        if (ok) {
            char buffer[4096];
            std::string request;
            int n;
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
                request.append(buffer, static_cast<std::size_t>(n));
            }
            static const std::string kAnswer =
                "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
            SSL_write(ssl, kAnswer.data(), static_cast<int>(kAnswer.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

}  // namespace quillo::engine::testing
