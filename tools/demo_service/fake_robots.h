// Loopback stand-ins for the two group-robot APIs, for tests and demos: a
// 企业微信 group robot (POST /cgi-bin/webhook/send?key=…) and a 钉钉 custom
// robot (POST /robot/send?access_token=…&timestamp=…&sign=…) on one port of
// 127.0.0.1. They answer as the real ones document: errcode 0 for a good
// message, the real codes for a wrong key or token, a wrong signature, a
// missing keyword, an over-long message and more than 20 messages a minute.
// Every request is recorded as it arrived.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FakeRobotsOptions {
    std::string wecomKey = "wecom-test-key";
    std::string dingtalkToken = "dingtalk-test-token";
    std::string dingtalkSecret;   // empty: the robot is not signed
    std::string dingtalkKeyword;  // empty: no keyword check
};

struct FakeRobotRequest {
    std::string path;    // without the query
    std::string target;  // path and query as received
    std::string key;     // key= or access_token=
    std::string timestamp;
    std::string sign;    // as received (still URL-encoded)
    std::string contentType;
    std::string body;
    long errcode = 0;    // what the fake answered
};

class FakeRobots {
public:
    explicit FakeRobots(FakeRobotsOptions options = {});
    ~FakeRobots();
    FakeRobots(const FakeRobots&) = delete;
    FakeRobots& operator=(const FakeRobots&) = delete;

    bool start();  // on a free port of 127.0.0.1
    void stop();
    int port() const;
    std::string WeComUrl(const std::string& key) const;
    std::string DingTalkUrl(const std::string& token) const;

    std::vector<FakeRobotRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
