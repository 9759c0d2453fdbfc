// "问题件规则和群机器人" (a window opened from the settings panel's 结果) and
// the digest its robots get: a 企业微信
// group robot (its webhook address, or only its key) and a 钉钉 custom robot
// (its webhook address or access token, and the 加签 secret), kept in
// softset.ini ([robot_wecom], [robot_dingtalk], [robot_dingtalk_secret])
// and shown as dots until "显示", like the service keys. After each run,
// each robot set gets at most one message: the parcels that became a problem
// since the last digest, by kind; at the time set in [robot_daily_time]
// ("HH:MM", empty for none) once a day all of them. "测试发送" sends one
// message to each robot and says what it answered. Sending is done on a
// thread of its own (engine/robots): the window never waits for a robot and
// a run is never held up. With no robot set, nothing is sent.
//
// The exception limits are set in the same window: [limit_pickup_hours] (24),
// [limit_update_hours] (48), [limit_delivery_hours] (24),
// [limit_station_days] (3).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/robots/group_robot.h"
#include "parcels/exception_digest.h"
#include "parcels/exception_rules.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace quillo::engine {
class RobotSender;
struct RobotReport;
}  // namespace quillo::engine

namespace quillo::parcels {
class ParcelRows;
}

namespace quillo::ui {

class ExtraSwitches;

class ProblemDigest : public QObject {
    Q_OBJECT
public:
    // `tell` says a robot's failure once, as an error notice (GUI thread).
    ProblemDigest(ExtraSwitches& panel, QString settingsPath, const parcels::ParcelRows& rows,
                  std::function<void(const std::string& text)> tell, QObject* parent = nullptr);
    ~ProblemDigest() override;

    // The limits as set now.
    parcels::ExceptionLimits Limits() const;
    // The robots set now (empty address: not set).
    std::vector<engine::GroupRobot> Robots() const;

    // Facts beyond the cells, and the customer behind a number.
    void SetSources(parcels::TimesOf times, parcels::CustomerOf customer) {
        times_ = std::move(times);
        customer_ = std::move(customer);
    }
    // Where "now" comes from (seconds since 1970); the system clock until set.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
    // A run ended: the new problems to each robot, one message each.
    void RunEnded();
    // The day's summary now, whatever the time (the timer calls it when due).
    void SendDailySummary();
    // The exceptions of the list now.
    std::vector<parcels::ExceptionEntry> CurrentExceptions() const;

    QLineEdit* WeComField() const { return wecom_; }
    QLineEdit* DingTalkField() const { return dingtalk_; }
    QLineEdit* DingTalkSecretField() const { return secret_; }
    QLineEdit* DailyTimeField() const { return dailyTime_; }
    QPushButton* TestButton() const { return test_; }
    QPushButton* OpenButton() const { return open_; }
    QDialog* Dialog() const { return dialog_; }
    QLabel* Result() const { return result_; }
    // Shortens the sender's wait for tests; blocks.
    bool WaitIdleForTesting(int milliseconds);

signals:
    // A robot answered (GUI thread); for tests and the label.
    void robotAnswered(const QString& text);

private:
    QLineEdit* SecretRow(QWidget* section, QVBoxLayout* rows, const QString& caption,
                         const char* key, const QString& accessible);
    void Send(const std::string& title, const std::string& markdown, bool test);
    void Report(const engine::RobotReport& report);
    void CheckDaily();
    QString Read(const char* key) const;
    std::int64_t NowKey() const;

    QString settingsPath_;
    const parcels::ParcelRows& rows_;
    std::function<void(const std::string&)> tell_;
    parcels::TimesOf times_;
    parcels::CustomerOf customer_;
    parcels::ExceptionsTold told_;
    std::unique_ptr<engine::RobotSender> sender_;
    QLineEdit* wecom_ = nullptr;
    QLineEdit* dingtalk_ = nullptr;
    QLineEdit* secret_ = nullptr;
    QLineEdit* dailyTime_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* open_ = nullptr;
    QDialog* dialog_ = nullptr;
    QLabel* result_ = nullptr;
    QLineEdit* limitFields_[4] = {};
    QTimer* daily_ = nullptr;
    std::function<std::int64_t()> clock_;
};

}  // namespace quillo::ui
