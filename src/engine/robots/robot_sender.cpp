/*
 * Carries queued messages to the robots one at a time on a single detached thread, which the first
 * Send starts. Run takes a message from the queue, Deliver checks the address and the minute's
 * count and makes the request, and Run then decides whether the answer is reported. The sender and
 * the thread share the state, with one mutex over the queue, counters and flags.
 */
#include "engine/robots/robot_sender.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "engine/web/web_request.h"
#include "text/gbk_text.h"

namespace quillo::engine {

struct RobotSender::State {
    struct Message {
        GroupRobot robot;
        std::string title;
        std::string markdown;
        bool test = false;
    };
    struct Robot {
        std::deque<std::chrono::steady_clock::time_point> sent;  // within the last minute
        bool answered = false;
        RobotOutcome lastOutcome = RobotOutcome::Sent;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Message> queue;
    int busy = 0;  // queued or on the wire
    bool stopped = false;
    bool started = false;
    Reporter reporter;
    Clock clock;
    std::map<std::string, Robot> robots;  // by webhook address

    void Run();
    RobotAnswer Deliver(const Message& message, Robot& robot);
};

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RobotAnswer RobotSender::State::Deliver(const Message& message, Robot& robot) {
    RobotAnswer answer;
    const std::string problem = RobotAddressProblem(message.robot);
    if (!problem.empty()) {
        answer.outcome = RobotOutcome::NotSent;
        answer.errmsg = problem;
        return answer;
    }
    // Counted on the sender's side: a message the robot would refuse (and
    // count against the group) is never sent.
    const auto now = clock();
    {
        std::lock_guard lock(mutex);
        // A sliding window: an entry exactly 60 seconds old no longer counts. With 20 messages
        // sent at second 0, another at second 59 is refused and one at second 60 goes out.
        while (!robot.sent.empty() && now - robot.sent.front() >= std::chrono::minutes(1)) {
            robot.sent.pop_front();
        }
        if (static_cast<int>(robot.sent.size()) >= kRobotMessagesPerMinute) {
            answer.outcome = RobotOutcome::NotSent;
            answer.errmsg = text::Gbk("一分钟内已发满20条，这条没有发送");
            return answer;
        }
        // Entered before the request is made, so a message that gets no answer still uses up one
        // of the 20.
        robot.sent.push_back(now);
    }
    // The mutex is free by now, so Send and the destructor don't wait for the network. Signing
    // needs the wall clock; the window above uses `clock`, by default a steady one that time
    // adjustments don't move.
    const RobotRequest request =
        BuildRobotRequest(message.robot, message.title, message.markdown, NowMs());
    const std::string body = WebRequest(request.url, 1, request.body, nullptr, nullptr,
                                        "Content-Type: application/json;charset=utf-8");
    return ReadRobotAnswer(message.robot.kind, body);
}

void RobotSender::State::Run() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopped || !queue.empty(); });
        if (stopped) return;
        Message message = std::move(queue.front());
        queue.pop_front();
        // The reference outlives the unlock: a std::map doesn't move its entries, and nothing
        // erases them.
        Robot& robot = robots[RobotWebhook(message.robot)];
        lock.unlock();
        const RobotAnswer answer = Deliver(message, robot);
        lock.lock();
        if (stopped) return;
        // Sent also resets what was last said: of WrongKey, WrongKey, Sent, WrongKey, the first
        // and the fourth are reported. A test's answer is remembered too.
        const bool news = !robot.answered || robot.lastOutcome != answer.outcome;
        robot.answered = true;
        robot.lastOutcome = answer.outcome;
        if (message.test || (news && answer.outcome != RobotOutcome::Sent)) {
            RobotReport report;
            report.kind = message.robot.kind;
            report.answer = answer;
            report.text = RobotAnswerText(message.robot.kind, answer);
            report.test = message.test;
            // Called with the mutex held, so the destructor can't finish in the middle of a
            // report. The reporter must not call Send or WaitIdle or destroy the sender: each
            // locks this same mutex.
            if (reporter) reporter(report);
        }
        // Lowered only after the report, so WaitIdle returning true means the reports are done as
        // well.
        if (--busy == 0) idle.notify_all();
    }
}

RobotSender::RobotSender(Reporter reporter, Clock clock) : state_(std::make_shared<State>()) {
    state_->reporter = std::move(reporter);
    state_->clock = clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); };
}

RobotSender::~RobotSender() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->queue.clear();
    state_->wake.notify_all();
}

void RobotSender::Send(const GroupRobot& robot, const std::string& title,
                       const std::string& markdown, bool test) {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped) return;
    state_->queue.push_back({robot, title, markdown, test});
    ++state_->busy;
    if (!state_->started) {
        state_->started = true;
        // The thread keeps the state alive: a request on the wire when the
        // sender goes ends on its own and finds `stopped`.
        std::thread([state = state_] { state->Run(); }).detach();
    }
    state_->wake.notify_one();
}

bool RobotSender::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, timeout, [this] { return state_->busy == 0; });
}

}  // namespace quillo::engine
