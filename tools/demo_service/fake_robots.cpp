/*
 * Runs an HTTP server on a background thread and answers each POST as one of two chat robots,
 * chosen by path. A request goes through Handle, which reads the raw query, lets WeCom or DingTalk
 * pick an error code and text, stores the request with that code and sends both back as JSON. One
 * mutex covers the stored requests and the rate-limit times, as handlers run on the server's own
 * threads. URLs are usable only once start() has bound a port.
 */
#include "fake_robots.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/request_signing.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string Answer(long errcode, const std::string& errmsg) {
    return Json{{"errcode", errcode}, {"errmsg", errmsg}}.dump();
}

// Undoes form encoding: "a%2Bb%3D" becomes "a+b=". A bare '+' turns into a space, so a Base64
// signature matches only if its '+' was sent as %2B.
std::string FormDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two more characters must exist after the '%'; otherwise it is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

struct FakeRobots::Impl {
    explicit Impl(FakeRobotsOptions o) : options(std::move(o)) {}
    FakeRobotsOptions options;
    httplib::Server server;
    std::thread listener;
    int port = 0;
    bool started = false;
    // Guards requests and recent; mutable so that the const requests() can lock it.
    mutable std::mutex mutex;
    std::vector<FakeRobotRequest> requests;
    std::map<std::string, std::deque<Clock::time_point>> recent;  // per key

    // True when this key already had 20 messages in the last minute.
    bool TooMany(const std::string& key) {
        // Sliding window; the caller holds the mutex. With 20 messages accepted at seconds 0 to
        // 19, one at second 30 is refused, and one at second 60 passes because the first has
        // dropped out. Refused messages are not added, so retrying does not lengthen the wait.
        auto& times = recent[key];
        const auto now = Clock::now();
        while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
        if (times.size() >= 20) return true;
        times.push_back(now);
        return false;
    }

    // The raw query value, as it came (sign stays URL-encoded).
    static std::string RawParam(const std::string& target, const std::string& name) {
        const std::size_t query = target.find('?');
        if (query == std::string::npos) return {};
        std::size_t at = query + 1;
        while (at <= target.size()) {
            std::size_t end = target.find('&', at);
            if (end == std::string::npos) end = target.size();
            const std::string item = target.substr(at, end - at);
            // Matching from the start of the item, '=' included, keeps a name from matching inside
            // a longer one. The first of several equal names wins.
            if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
            at = end + 1;
        }
        return {};
    }

    long WeCom(const FakeRobotRequest& r, std::string& errmsg) {
        // The checks run in a fixed order and the first failure decides the code. TooMany comes
        // last, so messages refused earlier do not use up the quota.
        if (r.key != options.wecomKey) {
            errmsg = "invalid webhook url, hint: [fake]";
            return 93000;
        }
        const Json body = Json::parse(r.body, nullptr, false);
        if (body.is_discarded() || body.value("msgtype", "") != "markdown") {
            errmsg = "invalid message type";
            return 40008;
        }
        const std::string content = body["markdown"].value("content", "");
        if (content.empty()) {
            errmsg = "empty content";
            return 44004;
        }
        // The limit counts bytes, not characters: 1365 Chinese characters of three UTF-8 bytes
        // make 4095 and pass, 1366 make 4098 and fail.
        if (content.size() > 4096) {
            errmsg = "markdown.content exceed max length 4096";
            return 40058;
        }
        if (TooMany(r.key)) {
            errmsg = "api freq out of limit";
            return 45009;
        }
        errmsg = "ok";
        return 0;
    }

    long DingTalk(const FakeRobotRequest& r, std::string& errmsg) {
        if (r.key != options.dingtalkToken) {
            errmsg = "token is not exist";
            return 300001;
        }
        if (!options.dingtalkSecret.empty()) {
            // The secret is used twice, as an argument of its own and as the text after the
            // timestamp and newline.
            const std::string expected = quillo::engine::Base64(quillo::engine::HmacSha256(
                options.dingtalkSecret, r.timestamp + "\n" + options.dingtalkSecret));
            // Stays 0, the epoch, when the timestamp is not a number, which the one-hour check
            // below then refuses.
            long long stamp = 0;
            try {
                stamp = std::stoll(r.timestamp);
            } catch (...) {
            }
            const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
            if (FormDecode(r.sign) != expected || std::llabs(now - stamp) > 3600 * 1000LL) {
                errmsg = "sign not match, more: [fake]";
                return 310000;
            }
        }
        const Json body = Json::parse(r.body, nullptr, false);
        if (body.is_discarded() || body.value("msgtype", "") != "markdown") {
            errmsg = "param error";
            return 40035;
        }
        const std::string text = body["markdown"].value("text", "");
        const std::string title = body["markdown"].value("title", "");
        // The keyword may stand in either text or title. A miss shares code 310000 with a bad
        // signature, so only errmsg tells them apart.
        if (!options.dingtalkKeyword.empty() &&
            text.find(options.dingtalkKeyword) == std::string::npos &&
            title.find(options.dingtalkKeyword) == std::string::npos) {
            errmsg = "keywords not in content, more: [fake]";
            return 310000;
        }
        if (TooMany(r.key)) {
            errmsg = "send too fast, exceed 20 times per minute";
            return 130101;
        }
        errmsg = "ok";
        return 0;
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        FakeRobotRequest r;
        r.path = req.path;
        r.target = req.target;
        r.contentType = req.get_header_value("Content-Type");
        r.body = req.body;
        r.timestamp = RawParam(req.target, "timestamp");
        r.sign = RawParam(req.target, "sign");
        std::string errmsg;
        std::lock_guard lock(mutex);
        if (req.path == "/cgi-bin/webhook/send") {
            r.key = RawParam(req.target, "key");
            r.errcode = WeCom(r, errmsg);
        } else if (req.path == "/robot/send") {
            r.key = RawParam(req.target, "access_token");
            r.errcode = DingTalk(r, errmsg);
        } else {
            // Unknown paths are recorded too, with errcode left at 0.
            res.status = 404;
            requests.push_back(r);
            return;
        }
        // Stored before the answer goes out, so a client that has its reply will find the request
        // in requests().
        requests.push_back(r);
        res.set_content(Answer(r.errcode, errmsg), "application/json");
    }
};

FakeRobots::FakeRobots(FakeRobotsOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Destroying a joinable std::thread ends the process, and the listener refers to Impl, so it must
// be joined first.
FakeRobots::~FakeRobots() { stop(); }

bool FakeRobots::start() {
    Impl& impl = *impl_;
    if (impl.started) return false;
    // One request per connection, so no idle connection keeps a server thread waiting during
    // stop().
    impl.server.set_keep_alive_max_count(1);
    impl.server.Post(".*", [&impl](const httplib::Request& req, httplib::Response& res) {
        impl.Handle(req, res);
    });
    impl.port = impl.server.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0) return false;
    impl.started = true;
    // Lets the wait below finish if listening ends before is_running() is seen as true; without it
    // the loop could spin forever.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    impl.listener = std::thread([&impl, ended] {
        impl.server.listen_after_bind();
        *ended = true;
    });
    while (!impl.server.is_running() && !*ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void FakeRobots::stop() {
    Impl& impl = *impl_;
    if (!impl.started) return;
    impl.server.stop();
    if (impl.listener.joinable()) impl.listener.join();
    impl.started = false;
}

int FakeRobots::port() const { return impl_->port; }

std::string FakeRobots::WeComUrl(const std::string& key) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/cgi-bin/webhook/send?key=" + key;
}

std::string FakeRobots::DingTalkUrl(const std::string& token) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) +
           "/robot/send?access_token=" + token;
}

// Returns a copy made under the lock, so callers can walk it while new requests arrive.
std::vector<FakeRobotRequest> FakeRobots::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}
