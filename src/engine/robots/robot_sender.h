// Sends messages to group robots on a thread of its own, so that the window
// never waits for a robot and a batch run is never held up by one: Send
// queues and returns at once. Each robot gets at most kRobotMessagesPerMinute
// messages in any 60 seconds; a message beyond that is not sent. What a
// robot answers is reported once per kind of answer: a wrong key is said
// once, not after every run, until the robot answers something else.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/robots/group_robot.h"

namespace quillo::engine {

struct RobotReport {
    RobotKind kind = RobotKind::WeCom;
    RobotAnswer answer;
    std::string text;  // RobotAnswerText: GBK, without the address
    bool test = false; // the answer to 测试发送
};

class RobotSender {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Called on the sender's thread; it should post, not work. Never called
    // once the sender is destroyed.
    using Reporter = std::function<void(const RobotReport&)>;

    explicit RobotSender(Reporter reporter, Clock clock = {});
    // Drops what is queued; a request on the wire ends on its own, unwaited.
    ~RobotSender();
    RobotSender(const RobotSender&) = delete;
    RobotSender& operator=(const RobotSender&) = delete;

    // Queues one markdown message (GBK texts). A test message's answer is
    // always reported, whatever came before.
    void Send(const GroupRobot& robot, const std::string& title, const std::string& markdown,
              bool test = false);

    // True when nothing is queued or on the wire within `timeout` (tests).
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillo::engine
