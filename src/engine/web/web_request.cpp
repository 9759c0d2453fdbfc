// WebRequest on libcurl. Every call builds its own easy handle and header
// lists and releases them before it returns; the only process-wide things are
// curl's one-time global set-up and the time-out values.

#include "engine/web/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

#include "engine/web/web_text.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

constexpr std::string_view kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr std::string_view kCrLf = "\r\n";

// The header block is handed back only when it fits a buffer of this size
// with its terminating zero; otherwise the caller gets the buffer's initial
// 5000 spaces.
constexpr std::size_t kHeaderBufferBytes = 5000;

// Header bytes a single call accepts in all (redirects included) before it
// gives up on a server that never ends its headers.
constexpr std::size_t kMaxHeaderBytes = kMaxBodyBytes;

constexpr long kMaxRedirects = 20;

std::atomic<long> g_connectMilliseconds{WebRequestTimeouts{}.connectMilliseconds};
std::atomic<long> g_stallSeconds{WebRequestTimeouts{}.stallSeconds};
std::atomic<long> g_totalSeconds{WebRequestTimeouts{}.totalSeconds};

thread_local WebRequestOutcome t_outcome;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Appends one line; false when curl could not allocate it.
bool Append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

// What the callbacks collect while the transfer runs.
struct Answer {
    std::string body;
    std::string headers;  // the latest answer's block, as far as it is kept
    bool sawStatusLine = false;
    bool inHeaderBlock = false;
    int status = 0;                // of the latest answer
    std::string location;          // of the latest answer
    bool endAfterHeaders = false;  // HEAD: stop once the final answer's headers are in
    std::size_t headerBytesSeen = 0;
};

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* user) {
    auto* answer = static_cast<Answer*>(user);
    const std::size_t room = kMaxBodyBytes - answer->body.size();
    if (size > room) {
        answer->body.append(data, room);
        return 0;  // stops the transfer; what was read is kept
    }
    answer->body.append(data, size);
    return size;
}

// The status code of a status line such as "HTTP/1.1 302 Found"; 0 when
// there is none.
int StatusOf(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < statusLine.size() && i < space + 4; ++i) {
        if (statusLine[i] < '0' || statusLine[i] > '9') return 0;
        code = code * 10 + (statusLine[i] - '0');
    }
    return code;
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// curl hands over every answer it reads: interim 1xx answers, redirects and
// the final one. Each status line starts a new block, so the block kept is the
// last answer's, which is the one the body belongs to. Lines after the empty
// line that closes a block are trailers and are not part of it.
std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* user) {
    auto* answer = static_cast<Answer*>(user);
    answer->headerBytesSeen += size;
    if (answer->headerBytesSeen > kMaxHeaderBytes) return 0;

    std::string_view line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (!answer->inHeaderBlock) {
        if (!line.starts_with("HTTP/")) return size;
        answer->headers.clear();
        answer->sawStatusLine = true;
        answer->inHeaderBlock = true;
        answer->status = StatusOf(line);
        answer->location.clear();
    }
    static constexpr std::string_view kLocation = "Location:";
    if (web_text::FindIgnoreCase(line.substr(0, kLocation.size()), kLocation) == 0) {
        answer->location = text::TrimSpaces(line.substr(kLocation.size()));
    }
    // Keep just enough to know that a block does not fit.
    if (answer->headers.size() < kHeaderBufferBytes) {
        answer->headers.append(line);
        answer->headers.append(kCrLf);
    }
    if (line.empty()) {
        answer->inHeaderBlock = false;
        // An interim 1xx answer is followed by the real one.
        if (answer->endAfterHeaders && answer->status >= 200) return 0;
    }
    return size;
}

std::string AgentFrom(const std::string& extraHeaders) {
    static constexpr std::string_view kName = "User-Agent:";
    const std::size_t at = web_text::FindIgnoreCase(extraHeaders, kName);
    if (at == std::string::npos) return std::string(kDefaultAgent);
    const std::size_t from = at + kName.size();
    std::size_t to = extraHeaders.find_first_of("\r\n", from);
    if (to == std::string::npos) to = extraHeaders.size();
    return text::TrimSpaces(std::string_view(extraHeaders).substr(from, to - from));
}

std::string HeaderText(const std::string& extraHeaders, const std::string& url,
                       const std::string* cookies) {
    std::string out = extraHeaders;
    if (out.empty()) {
        out = "Accept: */*";
    } else if (!text::Contains(out, "Accept:")) {
        out.append(kCrLf).append("Accept: */*");
    }
    if (!text::Contains(out, "Referer:")) out.append(kCrLf).append("Referer: ").append(url);
    if (!text::Contains(out, "Accept-Language:")) {
        out.append(kCrLf).append("Accept-Language: zh-cn");
    }
    if (!text::Contains(out, "Content-Type:")) {
        out.append(kCrLf).append("Content-Type: application/x-www-form-urlencoded");
    }
    if (cookies != nullptr && !cookies->empty()) {
        out.append(kCrLf).append("Cookie: ").append(*cookies);
    }
    return out;
}

// The header text as curl's list, followed by the headers curl would add on
// its own and that must not go out: a name with nothing after its colon only
// removes curl's header of that name and is never sent itself.
bool BuildHeaderList(const std::string& headerText, HeaderList& list) {
    for (const std::string& line : text::Split(headerText, kCrLf)) {
        if (!Append(list, line)) return false;
    }
    for (const char* own : {"Accept:", "Content-Type:", "Expect:", "Proxy-Connection:"}) {
        if (!Append(list, own)) return false;
    }
    return true;
}

// The URL curl is given: scheme, host and port and path as the URL split
// gives them, so that what goes on the wire is the split's result.
UrlHandle RequestUrl(const std::string& url) {
    const bool tls = web_text::AsciiLower(std::string_view(url).substr(0, 5)) == "https";
    const int defaultPort = tls ? 443 : 80;
    int port = UrlPort(url);
    if (port == 0) port = defaultPort;  // no number: the scheme's own port
    const std::string host = UrlHost(url);
    if (host.empty() || port > 65535) return nullptr;

    std::string target = tls ? "https://" : "http://";
    target += host;
    if (port != defaultPort) {
        target += ':';
        target += std::to_string(port);
    }
    target += UrlPath(url);

    UrlHandle handle(curl_url());
    if (!handle) return nullptr;
    if (curl_url_set(handle.get(), CURLUPART_URL, target.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return nullptr;
    }
    return handle;
}

std::string SetCookieCaseFixed(std::string headers) {
    static constexpr std::string_view kName = "Set-Cookie";
    for (std::size_t at = web_text::FindIgnoreCase(headers, kName); at != std::string::npos;
         at = web_text::FindIgnoreCase(headers, kName, at + kName.size())) {
        headers.replace(at, kName.size(), kName);
    }
    return headers;
}

std::string CookiesFrom(const std::string& headers) {
    static constexpr std::string_view kLabel = "Set-Cookie:";
    std::string out;
    for (std::string line : text::Split(headers, kCrLf)) {
        if (!text::Contains(line, "Set-Cookie")) continue;
        std::string cookie;
        if (text::Contains(line, ";")) {
            const std::size_t label = text::Find(line, kLabel);
            if (label != std::string::npos) {
                const std::size_t from = label + kLabel.size();
                const std::size_t semicolon = text::Find(line, ";", from);
                const std::size_t to = semicolon == std::string::npos ? line.size() : semicolon;
                cookie = text::TrimSpaces(std::string_view(line).substr(from, to - from));
            }
        } else {
            for (std::size_t at = web_text::FindIgnoreCase(line, kLabel); at != std::string::npos;
                 at = web_text::FindIgnoreCase(line, kLabel, at)) {
                line.erase(at, kLabel.size());
            }
            cookie = text::TrimSpaces(line);
        }
        out.append(cookie).append("; ");
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    return out;
}

// Scheme, host and port of a parsed URL (the port filled in from the scheme).
struct Origin {
    std::string scheme, host, port;
};

bool OriginOf(CURLU* url, Origin& origin) {
    const auto part = [url](CURLUPart which, unsigned flags, std::string& out) {
        char* value = nullptr;
        if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return false;
        out = value;
        curl_free(value);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return true;
    };
    return part(CURLUPART_SCHEME, 0, origin.scheme) && part(CURLUPART_HOST, 0, origin.host) &&
           part(CURLUPART_PORT, CURLU_DEFAULT_PORT, origin.port);
}

// Where a redirect may lead: the same server, or the same host over https.
bool RedirectAllowedBetween(CURLU* from, CURLU* to) {
    Origin a, b;
    if (!OriginOf(from, a) || !OriginOf(to, b) || a.host != b.host) return false;
    if (a.scheme == b.scheme) return a.port == b.port;
    return a.scheme == "http" && b.scheme == "https";
}

WebRequestOutcome::Kind KindOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return WebRequestOutcome::Kind::Answered;
        case CURLE_OPERATION_TIMEDOUT:
            return WebRequestOutcome::Kind::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return WebRequestOutcome::Kind::ConnectFailed;
        default:
            return WebRequestOutcome::Kind::Interrupted;
    }
}

}  // namespace

void InitWebRequests() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetWebRequestTimeouts(const WebRequestTimeouts& timeouts) {
    g_connectMilliseconds.store(timeouts.connectMilliseconds);
    g_stallSeconds.store(timeouts.stallSeconds);
    g_totalSeconds.store(timeouts.totalSeconds);
}

WebRequestTimeouts GetWebRequestTimeouts() {
    return {g_connectMilliseconds.load(), g_stallSeconds.load(), g_totalSeconds.load()};
}

WebRequestOutcome LastWebRequestOutcome() { return t_outcome; }

std::string WebRequest(const std::string& url, int method, const std::string& postText,
                       std::string* cookies, std::string* returnedCookies,
                       const std::string& extraHeaders, std::string* returnedHeaders,
                       bool noRedirect, const std::string& postBytes, const std::string& proxy) {
    InitWebRequests();
    t_outcome = {};

    enum class Verb { kGet, kPost, kHead };
    const Verb verb = method == 1 ? Verb::kPost : method == 2 ? Verb::kHead : Verb::kGet;
    const std::string& body = postBytes.empty() ? postText : postBytes;
    const std::string agent = AgentFrom(extraHeaders);

    // Declared before the easy handle, which refers to them, so that they
    // are released after it.
    UrlHandle target = RequestUrl(url);
    if (!target) return {};
    t_outcome.kind = WebRequestOutcome::Kind::Interrupted;  // until an answer is read
    HeaderList headers;
    if (!BuildHeaderList(HeaderText(extraHeaders, url, cookies), headers)) return {};
    HeaderList proxyHeaders;
    if (!Append(proxyHeaders, "Proxy-Connection:")) return {};
    EasyHandle easy(curl_easy_init());
    if (!easy) return {};

    const WebRequestTimeouts timeouts = GetWebRequestTimeouts();
    Answer answer;
    CURL* h = easy.get();
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };

    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CURLU, target.get());
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Redirects are followed below, where each hop's target is checked.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty proxy switches off the proxy variables of the environment, and
    // an empty exception list switches off no_proxy.
    set(CURLOPT_PROXY, proxy.c_str());
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_PROXYHEADER, proxyHeaders.get());
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_USERAGENT, agent.c_str());
    set(CURLOPT_HTTPHEADER, headers.get());
    // Without the caller's cookies, cookies the server sets are sent on along
    // the redirects of this one call; the store dies with the handle.
    if (cookies == nullptr) set(CURLOPT_COOKIEFILE, "");
    set(CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMilliseconds);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(timeouts.totalSeconds);
    const auto setTimeLeft = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // 0 would mean "no limit".
        return curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, left.count())) == CURLE_OK;
    };
    ok = ok && setTimeLeft();
    set(CURLOPT_WRITEFUNCTION, &OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&answer));
    set(CURLOPT_HEADERFUNCTION, &OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&answer));

    switch (verb) {
        case Verb::kGet:
            set(CURLOPT_HTTPGET, 1L);
            break;
        case Verb::kHead:
            // A HEAD that carries a body: curl sends a body only with a POST
            // (NOBODY would drop it), so this is a POST under the name HEAD.
            // curl would then wait for the body a Content-Length announces;
            // OnHeader ends the transfer after the headers instead.
            answer.endAfterHeaders = true;
            set(CURLOPT_CUSTOMREQUEST, "HEAD");
            [[fallthrough]];
        case Verb::kPost:
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            set(CURLOPT_POSTFIELDS, body.data());
            break;
    }
    if (!ok) return {};

    // The body is what was read, however the transfer ended; how it ended is
    // kept for LastWebRequestOutcome.
    const auto perform = [&] {
        const CURLcode code = curl_easy_perform(h);
        // A HEAD ends its own transfer once the headers are in.
        const bool headDone = answer.endAfterHeaders && code == CURLE_WRITE_ERROR &&
                              answer.sawStatusLine && !answer.inHeaderBlock;
        // So does a body over the cap.
        const bool capped = code == CURLE_WRITE_ERROR && answer.body.size() >= kMaxBodyBytes;
        t_outcome.kind = (headDone || capped) ? WebRequestOutcome::Kind::Answered : KindOf(code);
        t_outcome.httpStatus = answer.status;
    };
    perform();
    for (long hop = 0; !noRedirect && t_outcome.kind == WebRequestOutcome::Kind::Answered &&
                       IsRedirect(answer.status) && !answer.location.empty();
         ++hop) {
        // The location is resolved against the URL just requested.
        char* current = nullptr;
        if (hop >= kMaxRedirects ||
            curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK ||
            current == nullptr) {
            break;
        }
        UrlHandle from(curl_url());
        UrlHandle next(curl_url());
        if (!from || !next ||
            curl_url_set(from.get(), CURLUPART_URL, current, CURLU_PATH_AS_IS) != CURLUE_OK ||
            curl_url_set(next.get(), CURLUPART_URL, current, CURLU_PATH_AS_IS) != CURLUE_OK ||
            curl_url_set(next.get(), CURLUPART_URL, answer.location.c_str(), CURLU_PATH_AS_IS) !=
                CURLUE_OK) {
            break;
        }
        if (!RedirectAllowedBetween(from.get(), next.get())) {
            // The request carries the credentials in its URL and Referer:
            // it goes to no other server.
            t_outcome.kind = WebRequestOutcome::Kind::RedirectRefused;
            return {};
        }
        if (curl_easy_setopt(h, CURLOPT_CURLU, next.get()) != CURLE_OK || !setTimeLeft()) break;
        // As browsers do, a POST redirected by 301, 302 or 303 goes on as a GET.
        if (verb == Verb::kPost && answer.status <= 303 &&
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) != CURLE_OK) {
            break;
        }
        target = std::move(next);  // the handle must outlive its use by curl
        answer.status = 0;         // a hop that gets no answer ends the chain
        answer.location.clear();
        answer.body.clear();       // a redirect's own body is not the answer
        perform();
    }

    std::string headerText(kHeaderBufferBytes, ' ');
    if (answer.sawStatusLine && answer.headers.size() < kHeaderBufferBytes) {
        headerText = answer.headers.substr(0, answer.headers.find('\0'));
    }
    headerText = SetCookieCaseFixed(std::move(headerText));
    std::string newCookies = CookiesFrom(headerText);
    if (cookies != nullptr) {
        *cookies = MergeCookies(*cookies, newCookies);
        newCookies = text::RemoveSpaces(newCookies);
    }
    if (returnedCookies != nullptr) *returnedCookies = std::move(newCookies);
    if (returnedHeaders != nullptr) *returnedHeaders = std::move(headerText);
    return std::move(answer.body);
}

bool RedirectAllowed(const std::string& from, const std::string& to) {
    UrlHandle a(curl_url());
    UrlHandle b(curl_url());
    return a && b && curl_url_set(a.get(), CURLUPART_URL, from.c_str(), 0) == CURLUE_OK &&
           curl_url_set(b.get(), CURLUPART_URL, to.c_str(), 0) == CURLUE_OK &&
           RedirectAllowedBetween(a.get(), b.get());
}

bool UrlUsable(const std::string& url) { return RequestUrl(url) != nullptr; }

std::string Utf8ToGbk(std::string_view bytes) { return text::Utf8ToGbk(bytes); }

}  // namespace quillo::engine
