// One blocking HTTP or HTTPS request per call, on libcurl, plus the URL and
// cookie helpers it stands on. Texts are GBK bytes; bodies are raw bytes.
// Nothing is kept between calls, so any number of threads may call at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillo::engine {

// Performs one request and returns the whole answer body as bytes.
//
// method: 0 GET, 1 POST, 2 HEAD, anything else GET. POST and HEAD carry
// `postBytes`, or when that is empty the bytes of `postText` (possibly none,
// then with a length of 0); GET carries no body.
// cookies: nullptr means "not given": cookies the server sets while redirects
// are followed are kept for the rest of this call only. Given (even empty):
// that automatic handling is off, a non-empty text goes out as a "Cookie: "
// line, and afterwards *cookies receives MergeCookies(*cookies, the cookies
// the answer set).
// returnedCookies: the cookies the answer set ("a=1; b=2"; without spaces when
// `cookies` was given).
// extraHeaders: header lines joined by CR LF; the default lines are added.
// returnedHeaders: the last answer's status line and header lines as received,
// each ended by CR LF, then the empty line that closes them. A block of more
// than 4999 bytes, or no answer at all, gives 5000 spaces instead.
// proxy: "host:port" of an HTTP proxy; empty means a direct connection (the
// environment's proxy variables are never used).
//
// Empty bytes with the out arguments untouched when the URL cannot be turned
// into a request; a failure while sending or reading just ends the body there.
// Redirects are followed unless `noRedirect`, only to the same scheme, host
// and port, or from http to https on the same host; a redirect anywhere else
// (and never from https to http) ends the call with empty bytes, so the
// request's URL and headers never reach another server. Certificates are
// verified.
std::string WebRequest(const std::string& url, int method = 0, const std::string& postText = {},
                       std::string* cookies = nullptr, std::string* returnedCookies = nullptr,
                       const std::string& extraHeaders = {}, std::string* returnedHeaders = nullptr,
                       bool noRedirect = false, const std::string& postBytes = {},
                       const std::string& proxy = {});

// Initialises libcurl for the whole process. WebRequest calls it itself; call
// it early on the main thread to have it done before any worker starts.
void InitWebRequests();

// How long a request may wait. A request gives up when the connection (with
// name lookup, proxy tunnel and TLS handshake) is not up after
// `connectMilliseconds`, or when fewer than one byte per second arrived over
// `stallSeconds` in a row. There is no limit on a transfer that keeps moving;
// the answer body is capped at kMaxBodyBytes instead.
// A whole call (redirects included) ends after `totalSeconds` in any case.
struct WebRequestTimeouts {
    long connectMilliseconds = 30000;
    long stallSeconds = 30;
    long totalSeconds = 60;
};

// Process-wide; tests shorten them. Takes effect for requests started later.
void SetWebRequestTimeouts(const WebRequestTimeouts& timeouts);
WebRequestTimeouts GetWebRequestTimeouts();

// How the calling thread's latest WebRequest ended, for telling the user what
// failed. `Answered` means an answer arrived (whatever its status).
struct WebRequestOutcome {
    enum class Kind {
        Answered,
        NoRequest,        // the URL could not be turned into a request
        ConnectFailed,    // name lookup, connection or TLS handshake failed
        TimedOut,         // connect, stall or total time-out
        Interrupted,      // the connection broke or the answer was malformed
        RedirectRefused,  // a redirect to another server or to plain http
    };
    Kind kind = Kind::NoRequest;
    int httpStatus = 0;  // of the last answer, 0 when none
};
WebRequestOutcome LastWebRequestOutcome();

// Reading stops here; the bytes read so far are returned.
inline constexpr std::size_t kMaxBodyBytes = 16u * 1024u * 1024u;

// Whether WebRequest follows a redirect from the absolute URL `from` to the
// absolute URL `to`: the same scheme, host and port, or http to https on the
// same host.
bool RedirectAllowed(const std::string& from, const std::string& to);

// Whether WebRequest can make a request of `url` at all.
bool UrlUsable(const std::string& url);

// Host of a URL, lower-case, without its port unless `withPort`.
std::string UrlHost(std::string_view url, bool withPort = false);

// Port of a URL: the number after the host's last ":" (0 when that is not a
// number), else 443 for a URL starting with "https", else 80.
int UrlPort(std::string_view url);

// Path of a URL from the first "/" after its host, query included, in the
// URL's own letter case; "/" when there is none.
std::string UrlPath(std::string_view url);

// Merges two cookie texts: new items replace old ones of the same name, items
// whose value is "deleted" are dropped, repeats are removed. Spaces are
// removed from both texts first.
std::string MergeCookies(std::string_view oldCookies, std::string_view newCookies);

// UTF-8 bytes as GBK text; ends at the first zero byte.
std::string Utf8ToGbk(std::string_view bytes);

}  // namespace quillo::engine
