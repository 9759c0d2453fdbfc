/*
 * Builds the window for the exception limits and group robots, and sends the robots digests of the
 * problem parcels. Settings travel through the ini file: edits are written there, and Robots reads
 * them back for each send, while Limits reads the fields themselves. The end of a run, a
 * half-minute timer and the test button all lead to Send, which hands each robot's message to the
 * sender. The answers return from the sender's thread as queued calls to Report, so the widgets
 * are touched on this object's thread only.
 */
#include "query_window/problems/problem_digest.h"

#include <QDate>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

#include "engine/robots/robot_digest.h"
#include "engine/robots/robot_sender.h"
#include "files/ini_file.h"
#include "query_window/settings/extra_switches.h"
#include "text/gbk_text.h"
#include "text/scan_time.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

// Each of these names serves as both section and key in the ini file, and the ones with a field
// are its object name too. Renaming one loses the value already stored under it.
constexpr const char* kWeComKey = "robot_wecom";
constexpr const char* kDingTalkKey = "robot_dingtalk";
constexpr const char* kDingTalkSecretKey = "robot_dingtalk_secret";
constexpr const char* kDailyTimeKey = "robot_daily_time";
constexpr const char* kDailySentKey = "robot_daily_sent";  // the day the summary went, yyyy-MM-dd

// `fallback` is used twice: as the text shown when nothing is stored, and as the value handed to
// the parser along with the field's text.
struct LimitField {
    const char* key;
    const char* caption;
    int fallback;
};
// The order must match the array of pointers in Limits, which pairs the two by index: pickup,
// update, delivery, station.
constexpr LimitField kLimitFields[4] = {
    {"limit_pickup_hours", "揽收超时（小时，入列后无揽收）", 24},
    {"limit_update_hours", "更新超时（小时，运输中无新扫描）", 48},
    {"limit_delivery_hours", "派签超时（小时，派件后未签收）", 24},
    {"limit_station_days", "驿站超时未取（天）", 3},
};

std::string Title() { return text::Gbk("Quillo问题件"); }

}  // namespace

// The widgets belong to the panel's section and the dialog, but most connections use this object
// as context, so those handlers stop when it is destroyed even if the widgets live on.
ProblemDigest::ProblemDigest(ExtraSwitches& panel, QString settingsPath,
                             const parcels::ParcelRows& rows,
                             std::function<void(const std::string&)> tell, QObject* parent)
    : QObject(parent), settingsPath_(std::move(settingsPath)), rows_(rows), tell_(std::move(tell)) {
    // The rules' limits and the robots take a window of their own, opened
    // from 结果: the settings panel stays as short as it was.
    QGroupBox* results = panel.Section(SettingsSection::Results);
    open_ = new QPushButton(QStringLiteral("问题件规则和群机器人…"), results);
    open_->setObjectName(QStringLiteral("按钮_问题件规则"));
    panel.SectionLayout(SettingsSection::Results)->addWidget(open_);
    dialog_ = new QDialog(results);
    dialog_->setObjectName(QStringLiteral("问题件规则和群机器人"));
    dialog_->setWindowTitle(QStringLiteral("问题件规则和群机器人"));
    auto* column = new QVBoxLayout(dialog_);
    auto* limitsBox = new QGroupBox(QStringLiteral("问题件规则（到时限即算超时）"), dialog_);
    auto* limitsForm = new QFormLayout(limitsBox);
    for (int i = 0; i < 4; ++i) {
        const LimitField& limit = kLimitFields[i];
        auto* field = new QLineEdit(limitsBox);
        field->setObjectName(QLatin1String(limit.key));
        field->setAccessibleName(QString::fromUtf8(limit.caption));
        field->setMaximumWidth(64);
        const QString stored = Read(limit.key);
        // The default is only displayed here; the file gets a value when editing of the field
        // finishes.
        field->setText(stored.isEmpty() ? QString::number(limit.fallback) : stored);
        limitsForm->addRow(QString::fromUtf8(limit.caption), field);
        const std::string keyText = limit.key;
        connect(field, &QLineEdit::editingFinished, this, [this, field, keyText] {
            // The text is stored as typed, without a check. Limits does the parsing, so text that
            // is no number reaches the file but is dealt with there.
            files::IniFile::WriteKey(settingsPath_, keyText, keyText,
                                     toolkit::ToGbk(field->text().trimmed()));
        });
        limitFields_[i] = field;
    }
    column->addWidget(limitsBox);

    auto* section = new QGroupBox(QStringLiteral("群机器人（问题件汇总；不填则不发送）"), dialog_);
    section->setObjectName(QStringLiteral("分组框_群机器人"));
    auto* rowsLayout = new QVBoxLayout(section);
    column->addWidget(section);
    // The rows made next report address problems in this label, so it is created before them,
    // though it takes its place in the layout later, beside the test button.
    result_ = new QLabel(section);
    wecom_ = SecretRow(section, rowsLayout, QStringLiteral("企业微信群机器人：webhook 地址或 key"),
                       kWeComKey, QStringLiteral("企业微信机器人地址"));
    dingtalk_ = SecretRow(section, rowsLayout,
                          QStringLiteral("钉钉机器人：webhook 地址或 access_token"), kDingTalkKey,
                          QStringLiteral("钉钉机器人地址"));
    secret_ = SecretRow(section, rowsLayout,
                        QStringLiteral("钉钉加签密钥（SEC 开头；没开加签就不填）"),
                        kDingTalkSecretKey, QStringLiteral("钉钉加签密钥"));
    dailyTime_ = new QLineEdit(section);
    dailyTime_->setObjectName(QLatin1String(kDailyTimeKey));
    dailyTime_->setAccessibleName(QStringLiteral("每日汇总时间"));
    dailyTime_->setPlaceholderText(QStringLiteral("如 18:00，不填则不发"));
    dailyTime_->setText(Read(kDailyTimeKey));
    auto* dailyRow = new QFormLayout;
    dailyRow->addRow(QStringLiteral("每日汇总时间"), dailyTime_);
    rowsLayout->addLayout(dailyRow);
    connect(dailyTime_, &QLineEdit::editingFinished, this, [this] {
        files::IniFile::WriteKey(settingsPath_, kDailyTimeKey, kDailyTimeKey,
                                 toolkit::ToGbk(dailyTime_->text().trimmed()));
    });
    test_ = new QPushButton(QStringLiteral("测试发送"), section);
    test_->setObjectName(QStringLiteral("按钮_测试发送"));
    result_->setObjectName(QStringLiteral("标签_机器人回答"));
    result_->setWordWrap(true);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test_);
    testRow->addWidget(result_, 1);
    rowsLayout->addLayout(testRow);
    auto* close = new QPushButton(QStringLiteral("关闭"), dialog_);
    connect(close, &QPushButton::clicked, dialog_, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog_->resize(460, dialog_->sizeHint().height());
    // The dialog is not modal. If it is already open behind another window, show alone would
    // change nothing, so it is also raised and activated.
    connect(open_, &QPushButton::clicked, this, [this] {
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
    });

    // Reports come from the sender's thread; the event dies with this object.
    sender_ = std::make_unique<engine::RobotSender>([this](const engine::RobotReport& report) {
        // The report is captured by value because the queued call runs after the sender's callback
        // has returned, when the reference may no longer be valid.
        QMetaObject::invokeMethod(this, [this, report] { Report(report); }, Qt::QueuedConnection);
    });
    connect(test_, &QPushButton::clicked, this, [this] {
        // Robots reads the file, not the fields, so text still being edited is committed first.
        // Otherwise an address just typed could be missed and the test would say that none is set.
        for (QLineEdit* field : {wecom_, dingtalk_, secret_}) {
            if (field->isModified()) emit field->editingFinished();
        }
        if (Robots().empty()) {
            result_->setText(QStringLiteral("没有填写机器人地址"));
            return;
        }
        result_->setText(QStringLiteral("正在发送…"));
        Send(Title(), text::Gbk("### Quillo问题件：测试发送\n收到这条消息，说明机器人设置正确。\n"),
             true);
    });
    daily_ = new QTimer(this);
    daily_->setObjectName(QStringLiteral("时钟_每日汇总"));
    connect(daily_, &QTimer::timeout, this, &ProblemDigest::CheckDaily);
    // The first check comes 30 seconds after construction. With 18:00 set, a tick at 17:59:50 does
    // nothing and the one at 18:00:20 sends.
    daily_->start(30 * 1000);
}

// Defined here because the header only declares RobotSender, and the unique_ptr needs the complete
// type to delete it.
ProblemDigest::~ProblemDigest() = default;

// Makes one masked field with its caption and show button, filled from the file. Its handler
// serves all three rows and tells them apart by the key.
QLineEdit* ProblemDigest::SecretRow(QWidget* section, QVBoxLayout* rows, const QString& caption,
                                    const char* key, const QString& accessible) {
    auto* field = new QLineEdit(section);
    field->setObjectName(QLatin1String(key));
    field->setAccessibleName(accessible);
    field->setEchoMode(QLineEdit::Password);
    field->setText(Read(key));
    auto* show = new QToolButton(section);
    show->setText(QStringLiteral("显示"));
    show->setCheckable(true);
    show->setAccessibleName(QStringLiteral("显示") + accessible);
    auto* label = new QLabel(caption, section);
    label->setWordWrap(true);
    label->setBuddy(field);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(field, 1);
    row->addWidget(show);
    rows->addWidget(label);
    rows->addLayout(row);
    // Only the display changes; the text and its modified flag stay as they are.
    connect(show, &QToolButton::toggled, this, [field, show](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        show->setText(shown ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });
    const std::string keyText = key;
    connect(field, &QLineEdit::editingFinished, this, [this, field, keyText] {
        // Filling the field from code leaves it unmodified, so a signal without an edit by the
        // user writes nothing to the file.
        if (field->isModified()) {
            files::IniFile::WriteKey(settingsPath_, keyText, keyText,
                                     toolkit::ToGbk(field->text().trimmed()));
        }
        // Cleared after the write, so the test button does not commit the same text a second time.
        field->setModified(false);
        // An address that cannot serve is said at once, never with its key.
        const engine::GroupRobot robot{keyText == kWeComKey ? engine::RobotKind::WeCom
                                                            : engine::RobotKind::DingTalk,
                                       toolkit::ToGbk(field->text().trimmed()), {}};
        // The secret's row also builds a DingTalk robot above, with the secret in the address's
        // place, so it must be kept out of the address check. An empty address is not checked
        // either and leaves the label's text standing.
        if (keyText != kDingTalkSecretKey && robot.IsSet()) {
            // A usable address gives an empty problem, which clears an earlier complaint from the
            // label.
            const std::string problem = engine::RobotAddressProblem(robot);
            result_->setText(problem.empty() ? QString()
                                             : toolkit::FromGbk(engine::RobotName(robot.kind) +
                                                                text::Gbk("：") + problem));
        }
    });
    return field;
}

// This time serves the exception rules and the digest's sections. CheckDaily does not use it: it
// takes day and time from the system directly.
std::int64_t ProblemDigest::NowKey() const {
    return text::LocalWallClockKey(clock_ ? clock_() : std::time(nullptr));
}

QString ProblemDigest::Read(const char* key) const {
    return toolkit::FromGbk(files::IniFile::ReadKey(settingsPath_, key, key));
}

// Reads the fields, not the file, so a limit counts as soon as it is typed, before editing
// finishes. An emptied update field, for example, goes to the parser with 48 as its fallback.
parcels::ExceptionLimits ProblemDigest::Limits() const {
    parcels::ExceptionLimits limits;
    int* values[4] = {&limits.pickupHours, &limits.updateHours, &limits.deliveryHours,
                      &limits.stationDays};
    for (int i = 0; i < 4; ++i) {
        *values[i] = parcels::ExceptionLimitFromText(
            toolkit::ToGbk(limitFields_[i]->text().trimmed()), kLimitFields[i].fallback);
    }
    return limits;
}

// The file is read on each call, so the result holds what was last committed. An address of spaces
// only counts as not set, and the signing secret is read only when there is a DingTalk address to
// go with it.
std::vector<engine::GroupRobot> ProblemDigest::Robots() const {
    std::vector<engine::GroupRobot> robots;
    const std::string wecom = text::TrimSpaces(files::IniFile::ReadKey(settingsPath_, kWeComKey, kWeComKey));
    const std::string dingtalk =
        text::TrimSpaces(files::IniFile::ReadKey(settingsPath_, kDingTalkKey, kDingTalkKey));
    if (!wecom.empty()) robots.push_back({engine::RobotKind::WeCom, wecom, {}});
    if (!dingtalk.empty()) {
        robots.push_back({engine::RobotKind::DingTalk, dingtalk,
                          text::TrimSpaces(files::IniFile::ReadKey(settingsPath_, kDingTalkSecretKey,
                                                                   kDingTalkSecretKey))});
    }
    return robots;
}

std::vector<parcels::ExceptionEntry> ProblemDigest::CurrentExceptions() const {
    return parcels::CollectExceptions(rows_, NowKey(), Limits(), times_, customer_);
}

// Without a robot the loop does nothing, so callers need no check of their own for that.
void ProblemDigest::Send(const std::string& title, const std::string& markdown, bool test) {
    for (const engine::GroupRobot& robot : Robots()) sender_->Send(robot, title, markdown, test);
}

// TakeNew changes what counts as told, so it must run once per ended run and before the early
// return. If 12 parcels are problems and 9 were told before, the message covers 3 and its heading
// says 3.
void ProblemDigest::RunEnded() {
    const std::vector<engine::GroupRobot> robots = Robots();
    // What is told counts also while no robot is set, so setting one later
    // does not bring the whole list's old problems.
    const std::vector<parcels::ExceptionEntry> fresh = told_.TakeNew(CurrentExceptions());
    if (fresh.empty() || robots.empty()) return;
    const std::string heading =
        Title() + text::Gbk("：新增") + std::to_string(fresh.size()) + text::Gbk("单");
    const std::string markdown =
        engine::DigestMarkdown(heading, parcels::DigestSections(fresh, NowKey()));
    Send(Title(), markdown, false);
}

// The summary does not touch the record of told problems. A parcel listed here can therefore still
// come as new in the message after the next run.
void ProblemDigest::SendDailySummary() {
    const std::vector<parcels::ExceptionEntry> all = CurrentExceptions();
    const std::string heading = Title() + text::Gbk("：每日汇总，共") +
                                std::to_string(all.size()) + text::Gbk("单");
    std::string markdown = engine::DigestMarkdown(heading, parcels::DigestSections(all, NowKey()));
    // With no sections the markdown can come back empty; the heading is then sent alone, so a day
    // without problems still gets a message with a count of 0.
    if (markdown.empty()) markdown = "### " + heading + "\n";
    Send(Title(), markdown, false);
}

void ProblemDigest::CheckDaily() {
    // The format takes the hour with one or two digits, so 8:05 and 08:05 both work. An empty or
    // unreadable time is invalid and turns the summary off.
    const QTime at = QTime::fromString(dailyTime_->text().trimmed(), QStringLiteral("H:mm"));
    // Leaving here without a robot does not mark the day, so one set later the same day still gets
    // the summary.
    if (!at.isValid() || Robots().empty()) return;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Any time after the set one will do: a program started at 20:00 with 18:00 set sends at its
    // first check, unless the file already holds today's date. Moving the time later does not
    // bring a second summary that day.
    if (QTime::currentTime() < at || Read(kDailySentKey) == today) return;
    // The day is marked before sending, so later ticks and a restart do not repeat the summary. A
    // failed send is not tried again that day either.
    files::IniFile::WriteKey(settingsPath_, kDailySentKey, kDailySentKey, toolkit::ToGbk(today));
    SendDailySummary();
}

// Runs from the queued call, so it may touch the label. A test's answer stays in the window, while
// other reports also go to `tell_` if one was given.
void ProblemDigest::Report(const engine::RobotReport& report) {
    const QString said = toolkit::FromGbk(report.text);
    result_->setText(said);
    if (!report.test && tell_) tell_(report.text);
    emit robotAnswered(said);
}

// Blocks the calling thread. Reports queued meanwhile reach the label only once the event loop
// runs again, so an idle sender does not mean the label is up to date.
bool ProblemDigest::WaitIdleForTesting(int milliseconds) {
    return sender_->WaitIdle(std::chrono::milliseconds(milliseconds));
}

}  // namespace quillo::ui
