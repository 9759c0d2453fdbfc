#include "engine/web/web_request.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "text/gbk_text.h"
#include "tls_loopback_server.h"

namespace quillo::engine {
namespace {

using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Reply;
using testing::ScriptedReply;
using testing::TlsLoopbackServer;

const std::string kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

ScriptedReply Answer(const std::string& body, const std::string& headerLines = {}) {
    return {Reply("200 OK", headerLines, body)};
}

// Header lines of a recorded request, without the empty line at the end.
std::vector<std::string> HeaderLines(const RecordedRequest& request) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = request.headerBlock.find("\r\n", from)) != std::string::npos;
         from = at + 2) {
        if (at > from) lines.push_back(request.headerBlock.substr(from, at - from));
    }
    return lines;
}

int CountLinesStartingWith(const RecordedRequest& request, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : HeaderLines(request)) {
        if (line.starts_with(prefix)) ++count;
    }
    return count;
}

// Every test restores the program's time-outs, whatever it set.
class WebRequestTest : public ::testing::Test {
protected:
    void TearDown() override { SetWebRequestTimeouts(WebRequestTimeouts{}); }
};

TEST(UrlSplit, HostPortAndPath) {
    struct Case {
        std::string url, host, hostWithPort;
        int port;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"HTTPS://Host-A:8443/a/b?x=1", "host-a", "host-a:8443", 8443, "/a/b?x=1"},
        {"http://host", "host", "host", 80, "/"},
        {"https://host", "host", "host", 443, "/"},
        {"host/track?id=1", "host", "host", 80, "/track?id=1"},
        {"http://host:8080", "host", "host:8080", 8080, "/"},
        {"http://Host/Path/To?Q=Mixed#Frag", "host", "host", 80, "/Path/To?Q=Mixed#Frag"},
        {"http://host:abc/x", "host", "host:abc", 0, "/x"},
        {"http://host:81x/x", "host", "host:81x", 81, "/x"},
        {"HTTP://H/q?p=%7B\"k\":\"1\"%7D", "h", "h", 80, "/q?p=%7B\"k\":\"1\"%7D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(UrlHost(c.url, true), c.hostWithPort) << c.url;
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
    }
}

TEST(MergeCookies, NewReplaceOldAndDeletedDrop) {
    struct Case {
        std::string oldCookies, newCookies, merged;
    };
    const std::vector<Case> cases = {
        {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
        {"a=1", "a=deleted", ""},
        {"a=1; x=deleted", "b=2", "b=2; a=1"},
        {"a=1; a=2", "", "a=1"},
        {"", "", ""},
        {"", "s=1", "s=1"},
        {" a = 1 ;\xA1\xA1" "b=2", "b=3", "b=3; a=1"},  // ASCII and full-width spaces go
        {"a=1", "c=3; c=3", "c=3; a=1"},                 // repeats removed
        {"flag; a=1", "flag", "flag; a=1"},              // an item without "=" is its own name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MergeCookies(c.oldCookies, c.newCookies), c.merged)
            << "old '" << c.oldCookies << "' new '" << c.newCookies << "'";
    }
}

TEST(Utf8ToGbk, ConvertsAndEndsAtZero) {
    EXPECT_EQ(Utf8ToGbk("已签收"), "\xD2\xD1\xC7\xA9\xCA\xD5");
    EXPECT_EQ(Utf8ToGbk(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(Utf8ToGbk(""), "");
}

TEST_F(WebRequestTest, PostAloneSendsExactlyTheDefaultHeadersAndNoBody) {
    LoopbackServer server([](const RecordedRequest&) { return Answer("{\"ok\":1}"); });
    const std::string url = server.BaseUrl() + "/gt/q.action?p=%7B\"n\":\"Ab1\"%7D";

    EXPECT_EQ(WebRequest(url, 1), "{\"ok\":1}");

    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw,
              "POST /gt/q.action?p=%7B\"n\":\"Ab1\"%7D HTTP/1.1\r\n"
              "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
              "User-Agent: " + kDefaultAgent + "\r\n"
              "Accept: */*\r\n"
              "Referer: " + url + "\r\n"
              "Accept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 0\r\n"
              "\r\n");
}

TEST_F(WebRequestTest, MethodSelectsVerbAndBody) {
    struct Case {
        int method;
        std::string postText, postBytes;
        std::string verb;
        std::string contentLength;  // empty: no such line
        std::string body;
    };
    const std::string withZero("b\0y", 3);
    const std::string large(2 * 1024 * 1024, 'L');  // curl would add "Expect: 100-continue"
    const std::vector<Case> cases = {
        {0, "ignored", "", "GET", "", ""},
        {7, "", "", "GET", "", ""},
        {-1, "", "", "GET", "", ""},
        {1, "", "", "POST", "0", ""},
        {1, "a=1", "", "POST", "3", "a=1"},
        {1, "a=1", withZero, "POST", "3", withZero},
        {1, large, "", "POST", std::to_string(large.size()), large},
        {2, "", "", "HEAD", "0", ""},
        {2, "x=1", "", "HEAD", "3", "x=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " body '" + c.body.substr(0, 8) + "'");
        // A HEAD answer announces a body it never sends and keeps the
        // connection open: the request must not wait for that body.
        LoopbackServer server([](const RecordedRequest& r) {
            if (r.requestLine.starts_with("HEAD")) {
                return ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", false, true};
            }
            return Answer("answer");
        });
        const auto started = std::chrono::steady_clock::now();
        const std::string result =
            WebRequest(server.BaseUrl() + "/m", c.method, c.postText, nullptr, nullptr, {},
                       nullptr, false, c.postBytes);
        EXPECT_EQ(result, c.verb == "HEAD" ? "" : "answer");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

        const std::vector<RecordedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine, c.verb + " /m HTTP/1.1");
        EXPECT_EQ(requests[0].body, c.body);
        const std::string lengthLine = "Content-Length: " + c.contentLength;
        EXPECT_EQ(CountLinesStartingWith(requests[0], "Content-Length:"),
                  c.contentLength.empty() ? 0 : 1);
        if (!c.contentLength.empty()) {
            EXPECT_EQ(CountLinesStartingWith(requests[0], lengthLine), 1);
        }
        EXPECT_EQ(CountLinesStartingWith(requests[0], "Expect"), 0);
        // The form content type goes out with every method.
        EXPECT_EQ(CountLinesStartingWith(requests[0],
                                         "Content-Type: application/x-www-form-urlencoded"),
                  1);
    }
}

TEST_F(WebRequestTest, ExtraHeadersComeFirstAndDefaultsFillTheGaps) {
    LoopbackServer server([](const RecordedRequest&) { return Answer("ok"); });
    const std::string url = server.BaseUrl() + "/h";

    struct Case {
        std::string extra;
        std::vector<std::string> lines;  // after Host (and User-Agent when curl adds it)
    };
    const std::vector<Case> cases = {
        // The test for an Accept line is case-sensitive: a second one follows.
        {"accept: text/html",
         {"User-Agent: " + kDefaultAgent, "accept: text/html", "Accept: */*", "Referer: " + url,
          "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded"}},
        // The caller's own lines replace the defaults of the same name; the
        // agent comes from the caller's User-Agent line, in any letter case.
        {"user-agent:  Tracker/2 \r\nReferer: http://r/\r\nAccept-Language: en\r\n"
         "Content-Type: text/plain\r\nAccept: a/b",
         {"user-agent:  Tracker/2 ", "Referer: http://r/", "Accept-Language: en",
          "Content-Type: text/plain", "Accept: a/b"}},
        // "Accept:" inside another name still counts as present, and curl
        // must not add an Accept line of its own.
        {"X-Accept: 1",
         {"User-Agent: " + kDefaultAgent, "X-Accept: 1", "Referer: " + url,
          "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        WebRequest(url, 0, {}, nullptr, nullptr, c.extra);
        const RecordedRequest request = server.Requests().back();
        std::vector<std::string> lines = HeaderLines(request);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Host: 127.0.0.1:" + std::to_string(server.port()));
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(WebRequestTest, AgentFromAnotherLineGoesOutAsTheUserAgent) {
    LoopbackServer server([](const RecordedRequest&) { return Answer("ok"); });
    WebRequest(server.BaseUrl() + "/", 0, {}, nullptr, nullptr, "X-Old-User-Agent: Agent/1");
    const RecordedRequest request = server.Requests().back();
    EXPECT_EQ(CountLinesStartingWith(request, "User-Agent: Agent/1"), 1);
    EXPECT_EQ(CountLinesStartingWith(request, "X-Old-User-Agent: Agent/1"), 1);
}

TEST_F(WebRequestTest, ReturnsHeadersAsReceivedWithSetCookieCaseFixed) {
    LoopbackServer server([](const RecordedRequest&) {
        return Answer("body", "set-cookie: b=3; path=/\r\nSET-COOKIE: c=4\r\nX-A: 1\r\n");
    });
    std::string headers, returned;
    EXPECT_EQ(WebRequest(server.BaseUrl() + "/", 1, {}, nullptr, &returned, {}, &headers), "body");
    EXPECT_EQ(headers,
              "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nSet-Cookie: c=4\r\nX-A: 1\r\n"
              "Content-Length: 4\r\n\r\n");
    EXPECT_EQ(returned, "b=3; c=4");
}

TEST_F(WebRequestTest, GivenCookiesAreSentAndMerged) {
    LoopbackServer server([](const RecordedRequest&) {
        return Answer("body", "Set-Cookie: b=3; path=/\r\nSet-Cookie: c=4\r\n");
    });
    std::string cookies = "a=1; b=2";
    std::string returned = "untouched";
    WebRequest(server.BaseUrl() + "/", 1, {}, &cookies, &returned, "Cookie: x=9");

    const RecordedRequest request = server.Requests().back();
    const std::vector<std::string> lines = HeaderLines(request);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Content-Length: 0");  // curl's own line comes after ours
    EXPECT_EQ(lines[lines.size() - 2], "Cookie: a=1; b=2");
    EXPECT_EQ(CountLinesStartingWith(request, "Cookie: x=9"), 1);
    EXPECT_EQ(cookies, "b=3; c=4; a=1");
    EXPECT_EQ(returned, "b=3;c=4");
}

// Without the caller's cookies a cookie set by a redirect goes out with the
// next hop; with cookies given, even empty, it does not.
TEST_F(WebRequestTest, CookiesGivenEmptyDifferFromNotGiven) {
    LoopbackServer server([](const RecordedRequest& r) {
        if (r.requestLine.starts_with("GET /final")) return Answer("final");
        return ScriptedReply{Reply("302 Found", "Location: /final\r\nSet-Cookie: r=1\r\n", "")};
    });

    EXPECT_EQ(WebRequest(server.BaseUrl() + "/start"), "final");
    EXPECT_EQ(CountLinesStartingWith(server.Requests().back(), "Cookie: r=1"), 1);

    std::string cookies;
    EXPECT_EQ(WebRequest(server.BaseUrl() + "/start", 0, {}, &cookies), "final");
    EXPECT_EQ(CountLinesStartingWith(server.Requests().back(), "Cookie"), 0);
    EXPECT_EQ(cookies, "");
}

TEST_F(WebRequestTest, RedirectsFollowedUnlessNoRedirect) {
    LoopbackServer server([](const RecordedRequest& r) {
        ScriptedReply reply =
            r.requestLine.find(" /final ") != std::string::npos
                ? Answer("final", "Set-Cookie: f=1\r\n")
                : ScriptedReply{Reply("302 Found", "Location: /final\r\nSet-Cookie: s=1\r\n",
                                      "moved")};
        // A HEAD answer announces its body's length but sends no body.
        if (r.requestLine.starts_with("HEAD")) reply.bytes.resize(reply.bytes.find("\r\n\r\n") + 4);
        return reply;
    });
    const std::string url = server.BaseUrl() + "/start";

    std::string headers, returned;
    EXPECT_EQ(WebRequest(url, 1, {}, nullptr, &returned, {}, &headers), "final");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].requestLine, "GET /final HTTP/1.1");
    // The headers are the final answer's alone.
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: f=1\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(returned, "f=1");

    EXPECT_EQ(WebRequest(url, 1, {}, nullptr, &returned, {}, &headers, true), "moved");
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 302 Found\r\n")) << headers;
    EXPECT_EQ(returned, "s=1");

    // A HEAD with a body is followed too, and sends its body on every hop.
    EXPECT_EQ(WebRequest(url, 2, "h=1", nullptr, &returned, {}, &headers), "");
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].requestLine, "HEAD /start HTTP/1.1");
    EXPECT_EQ(requests[4].requestLine, "HEAD /final HTTP/1.1");
    EXPECT_EQ(requests[4].body, "h=1");
    EXPECT_EQ(CountLinesStartingWith(requests[4], "Cookie: s=1"), 1);
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: f=1\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(WebRequest(url, 2, "h=1", nullptr, nullptr, {}, &headers, true), "");
    EXPECT_EQ(server.Requests().size(), 6u);
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 302 Found\r\n")) << headers;
}

// The request carries the signature and login in its URL and Referer: a
// redirect may not take them to another server, nor from https to http.
TEST(RedirectPolicy, OnlyTheSameServerOrUpToHttps) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"http://a.example/x", "http://a.example/y", true},
        {"http://a.example/x", "http://A.EXAMPLE:80/y", true},
        {"http://a.example/x", "https://a.example/y", true},
        {"http://a.example:8080/x", "https://a.example/y", true},
        {"https://a.example/x", "https://a.example:443/y", true},
        {"http://a.example/x", "http://b.example/y", false},
        {"http://a.example/x", "http://a.example.evil/y", false},
        {"http://a.example/x", "http://a.example:81/y", false},
        {"https://a.example/x", "http://a.example/y", false},
        {"https://a.example/x", "https://a.example:8443/y", false},
        {"http://127.0.0.1:1/x", "http://localhost:1/y", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
    }
}

TEST_F(WebRequestTest, RedirectToAnotherServerEndsTheRequestUnsent) {
    LoopbackServer other([](const RecordedRequest&) { return Answer("leaked"); });
    LoopbackServer server([&](const RecordedRequest& r) {
        if (r.requestLine.find(" /here ") != std::string::npos) return Answer("same server");
        const std::string where = r.requestLine.find(" /away?") != std::string::npos
                                      ? other.BaseUrl() + "/stolen"
                                      : std::string("/here");
        return ScriptedReply{Reply("302 Found", "Location: " + where + "\r\n", "moved")};
    });
    const std::string secretUrl = server.BaseUrl() + "/away?gtex_sign=S&gtex_user_login=L";
    EXPECT_EQ(WebRequest(secretUrl, 1), "");
    EXPECT_EQ(LastWebRequestOutcome().kind, WebRequestOutcome::Kind::RedirectRefused);
    EXPECT_TRUE(other.Requests().empty());

    // On the same server the redirect is followed, with the Referer as sent first.
    const std::string url = server.BaseUrl() + "/start?gtex_sign=S";
    EXPECT_EQ(WebRequest(url, 1), "same server");
    EXPECT_EQ(LastWebRequestOutcome().kind, WebRequestOutcome::Kind::Answered);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(CountLinesStartingWith(requests[2], "Referer: " + url), 1);
}

// A server that sends one byte every 300 ms never trips the stall time-out;
// the deadline for the whole call ends it.
TEST_F(WebRequestTest, TricklingAnswerEndsAtTheTotalDeadline) {
    SetWebRequestTimeouts({2000, 30, 2});
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread trickle([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[4096];
        static_cast<void>(::recv(fd, buffer, sizeof buffer, 0));
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        // Bounded: 40 bytes at most, about 12 s.
        for (int i = 0; open && i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            open = ::send(fd, "x", 1, MSG_NOSIGNAL) == 1;
        }
        ::close(fd);
    });
    const auto started = std::chrono::steady_clock::now();
    const std::string body =
        WebRequest("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", 1);
    const auto took = std::chrono::steady_clock::now() - started;
    trickle.join();
    ::close(listener);
    EXPECT_EQ(LastWebRequestOutcome().kind, WebRequestOutcome::Kind::TimedOut);
    EXPECT_LT(body.size(), 20u);
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(WebRequestTest, HeaderBlockOver4999BytesGives5000Spaces) {
    // Status line, the padding line, Set-Cookie, Content-Length and the empty
    // line; the padding makes the block exactly `size` bytes.
    const auto serve = [](std::size_t size) {
        const std::string fixed = "HTTP/1.1 200 OK\r\nX-Pad: \r\nSet-Cookie: a=1\r\n"
                                  "Content-Length: 4\r\n\r\n";
        return std::make_unique<LoopbackServer>([size, fixed](const RecordedRequest&) {
            return Answer("body", "X-Pad: " + std::string(size - fixed.size(), 'p') +
                                      "\r\nSet-Cookie: a=1\r\n");
        });
    };
    {
        auto server = serve(4999);
        std::string headers, returned;
        EXPECT_EQ(WebRequest(server->BaseUrl() + "/", 0, {}, nullptr, &returned, {}, &headers),
                  "body");
        EXPECT_EQ(headers.size(), 4999u);
        EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n"));
        EXPECT_EQ(returned, "a=1");
    }
    {
        auto server = serve(5000);
        std::string headers, returned = "x";
        EXPECT_EQ(WebRequest(server->BaseUrl() + "/", 0, {}, nullptr, &returned, {}, &headers),
                  "body");
        EXPECT_EQ(headers, std::string(5000, ' '));
        EXPECT_EQ(returned, "");
    }
}

TEST_F(WebRequestTest, ProxyGetsTheAbsoluteRequestAndEnvironmentProxyIsIgnored) {
    LoopbackServer proxy([](const RecordedRequest& r) {
        if (r.requestLine.starts_with("CONNECT")) {
            return ScriptedReply{Reply("403 Forbidden", "", ""), true};
        }
        return Answer("via proxy");
    });
    LoopbackServer origin([](const RecordedRequest&) { return Answer("direct"); });

    EXPECT_EQ(WebRequest("http://tracking.example:8080/q?id=1", 1, {}, nullptr, nullptr, {},
                         nullptr, false, {}, "127.0.0.1:" + std::to_string(proxy.port())),
              "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    const RecordedRequest request = proxy.Requests()[0];
    EXPECT_EQ(request.requestLine, "POST http://tracking.example:8080/q?id=1 HTTP/1.1");
    EXPECT_EQ(HeaderLines(request).front(), "Host: tracking.example:8080");
    EXPECT_EQ(CountLinesStartingWith(request, "Proxy-"), 0);

    // An HTTPS URL goes through the same proxy, in a tunnel.
    EXPECT_EQ(WebRequest("https://tracking.example/q", 1, {}, nullptr, nullptr, {}, nullptr,
                         false, {}, "127.0.0.1:" + std::to_string(proxy.port())),
              "");
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests()[1].requestLine, "CONNECT tracking.example:443 HTTP/1.1");
    EXPECT_EQ(CountLinesStartingWith(proxy.Requests()[1], "Proxy-"), 0);

    // Without a proxy argument the connection is direct, whatever the
    // environment says.
    const std::string proxyUrl = proxy.BaseUrl();
    ASSERT_EQ(::setenv("http_proxy", proxyUrl.c_str(), 1), 0);
    ASSERT_EQ(::setenv("HTTP_PROXY", proxyUrl.c_str(), 1), 0);
    const std::string result = WebRequest(origin.BaseUrl() + "/", 1);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    EXPECT_EQ(result, "direct");
    EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST_F(WebRequestTest, SelfSignedCertificateYieldsNothing) {
    TlsLoopbackServer tls;

    std::string headers;
    EXPECT_EQ(WebRequest(tls.BaseUrl() + "/", 1, {}, nullptr, nullptr, {}, &headers), "");
    ASSERT_TRUE(tls.WaitForHandshakes(1, 60));
    EXPECT_EQ(tls.SucceededHandshakes(), 0);
    EXPECT_EQ(headers, std::string(5000, ' '));  // no answer was read

    // The server does answer a client that skips the check, so the empty
    // result above is the refused certificate and nothing else.
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, (tls.BaseUrl() + "/").c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                     +[](char* data, std::size_t, std::size_t n, void* out) {
                         static_cast<std::string*>(out)->append(data, n);
                         return n;
                     });
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    EXPECT_EQ(body, "secret");
}

TEST_F(WebRequestTest, PlainToHttpsRedirectIsFollowed) {
    TlsLoopbackServer tls;
    LoopbackServer plain([&](const RecordedRequest&) {
        return ScriptedReply{Reply("302 Found", "Location: " + tls.BaseUrl() + "/x\r\n", "m")};
    });
    EXPECT_EQ(WebRequest(plain.BaseUrl() + "/", 1), "");
    EXPECT_TRUE(tls.WaitForHandshakes(1, 60));
}

TEST_F(WebRequestTest, SilentPeerEndsWithinTheTimeOut) {
    SetWebRequestTimeouts({2000, 1});
    struct Case {
        std::string name, reply, body;
    };
    const std::vector<Case> cases = {
        {"accepts and never answers", "", ""},
        {"stops in the middle of the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&](const RecordedRequest&) {
            return ScriptedReply{c.reply, false, true};
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(WebRequest(server.BaseUrl() + "/", 1), c.body);
        // Far below the program's own 30 s, far above the 1 s asked for here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST_F(WebRequestTest, EndlessBodyStopsAtTheCap) {
    LoopbackServer server([](const RecordedRequest&) {
        std::string bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        bytes.append(kMaxBodyBytes + 1024 * 1024, 'z');
        return ScriptedReply{bytes, true, false};
    });
    const std::string body = WebRequest(server.BaseUrl() + "/", 0);
    EXPECT_EQ(body.size(), kMaxBodyBytes);
    EXPECT_EQ(body.find_first_not_of('z'), std::string::npos);
}

TEST_F(WebRequestTest, FailuresGiveEmptyBytes) {
    // A URL that cannot become a request: nothing is sent, out arguments stay.
    std::string cookies = "a=1", returned = "r", headers = "h";
    EXPECT_EQ(WebRequest("http://:80/x", 1, {}, &cookies, &returned, {}, &headers), "");
    EXPECT_EQ(WebRequest("http://host:70000/x", 1, {}, &cookies, &returned, {}, &headers), "");
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(returned, "r");
    EXPECT_EQ(headers, "h");

    // Nobody listening: sending fails, no answer is read.
    int port;
    {
        LoopbackServer closed([](const RecordedRequest&) { return Answer(""); });
        port = closed.port();
    }
    EXPECT_EQ(WebRequest("http://127.0.0.1:" + std::to_string(port) + "/", 1, {}, &cookies,
                         &returned, {}, &headers),
              "");
    EXPECT_EQ(headers, std::string(5000, ' '));
    EXPECT_EQ(returned, "");
    EXPECT_EQ(cookies, "a=1");
}

TEST_F(WebRequestTest, HttpErrorBodiesAreReturned) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedReply{Reply("500 Internal Server Error", "", "oops")};
    });
    EXPECT_EQ(WebRequest(server.BaseUrl() + "/", 1), "oops");
}

TEST_F(WebRequestTest, FiveThreadsAtOnce) {
    LoopbackServer server([](const RecordedRequest& r) {
        return Answer(r.requestLine, "Set-Cookie: t=" + r.body + "\r\n");
    });
    constexpr int kThreads = 5;
    constexpr int kRequestsEach = 20;
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequestsEach; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                std::string cookies = "k=" + id;
                std::string headers;
                const std::string body = WebRequest(server.BaseUrl() + "/q?id=" + id, 1, id,
                                                    &cookies, nullptr, {}, &headers);
                if (body == "POST /q?id=" + id + " HTTP/1.1" && cookies == "t=" + id + "; k=" + id) {
                    ++good[t];
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kRequestsEach) << "thread " << t;
}

}  // namespace
}  // namespace quillo::engine
