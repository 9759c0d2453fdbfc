#include "query_window/run/auto_query_settings.h"

#include <locale.h>

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/service_checks.h"
#include "files/ini_file.h"
#include "text/gbk_text.h"
#include "toolkit/qt_text.h"
#include "toolkit/stay_on_top.h"
#include "toolkit/time_scale.h"

namespace quillo::ui {
namespace {

constexpr int kTickMilliseconds = 1000;

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of `s` as atof reads it: spaces, an optional
// sign, digits with an optional fraction, an optional exponent. Hexadecimal,
// "inf" and "nan" are not numbers here.
double LeadingNumber(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    // The C locale whatever the process locale is: the decimal point is '.'.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string number = s.substr(start, i - start);
    return strtod_l(number.c_str(), nullptr, cLocale);
}

}  // namespace

AutoQuerySettings::AutoQuerySettings(
    const AutoQueryControls& controls, QString settingsPath, std::function<void()> startBatchRun,
    std::function<void(const std::string& text, int kind)> showBalloon, QObject* parent)
    : QObject(parent),
      controls_(controls),
      settingsPath_(std::move(settingsPath)),
      startBatchRun_(std::move(startBatchRun)),
      showBalloon_(std::move(showBalloon)) {
    // toggled, not clicked: a box changed by the keyboard or the
    // accessibility bus's toggle action takes effect as a clicked one does.
    connect(controls_.autoQuery, &QCheckBox::toggled, this, [this] {
        if (!settingQuietly_) OnAutoQueryClicked();
    });
    connect(controls_.arrivalSwitch, &QCheckBox::toggled, this, [this] {
        if (!settingQuietly_) OnArrivalSwitchClicked();
    });
    connect(controls_.alwaysOnTop, &QCheckBox::toggled, this, [this] {
        if (!settingQuietly_) OnAlwaysOnTopClicked();
    });
    connect(controls_.timer, &QTimer::timeout, this, [this] { CountdownStep(); });
    // The minutes are kept as typed, so the next start finds them.
    connect(controls_.minutes, &QLineEdit::textEdited, this, [this](const QString& text) {
        files::IniFile::WriteKey(settingsPath_, "zdcxsj", "zdcxsj", toolkit::ToGbk(text));
    });
    controls_.backToQueryWindow->installEventFilter(this);
}

int AutoQuerySettings::MinutesToSeconds(const QString& minutesText) {
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(minutesText.size()));
    for (const QChar c : minutesText) {
        char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E) u = static_cast<char16_t>(u - 0xFEE0);  // full width
        if (u == 0x3000) u = u' ';                                              // ideographic space
        ascii.push_back(u < 0x80 ? static_cast<char>(u) : '\x7f');  // anything else ends it
    }
    const double seconds = std::trunc(LeadingNumber(ascii) * 60.0);
    if (seconds >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (seconds <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(seconds);
}

QString AutoQuerySettings::OffText() { return QStringLiteral("自动查询已关闭"); }

QString AutoQuerySettings::RemainingText(int seconds) {
    return QStringLiteral("距离自动查询还剩") + QString::number(seconds) + QStringLiteral("秒");
}

void AutoQuerySettings::SetRunLimits(std::function<int()> minimumSeconds,
                                     std::function<bool()> runGoing) {
    minimumSeconds_ = std::move(minimumSeconds);
    runGoing_ = std::move(runGoing);
}

int AutoQuerySettings::MinimumSeconds() const {
    return minimumSeconds_ ? minimumSeconds_() : engine::MinimumRunIntervalSeconds({});
}

int AutoQuerySettings::BoundedBoxSeconds(bool tell) {
    const int seconds = MinutesBoxSeconds();
    const int minimum = MinimumSeconds();
    if (seconds <= 0 || seconds >= minimum) return seconds;
    if (tell) {
        // Asking more often can get the account or the address blocked.
        const QString least = minimum % 60 == 0
                                  ? QString::number(minimum / 60) + QStringLiteral("分钟")
                                  : QString::number(minimum) + QStringLiteral("秒");
        showBalloon_(toolkit::ToGbk(QStringLiteral("自动查询间隔不能少于") + least +
                                    QStringLiteral("，已按") + least +
                                    QStringLiteral("计时（填写的分钟数保留不变）。")),
                     1);
    }
    return minimum;
}

void AutoQuerySettings::ApplyServiceFloor() {
    if (!controls_.autoQuery->isChecked() || period_ <= 0) return;
    const int floor = MinimumSeconds();
    if (period_ >= floor) return;
    StartCounting(std::max(BoundedBoxSeconds(true), floor));
}

void AutoQuerySettings::ReadAtStartUp() {
    controls_.minutes->setText(toolkit::FromGbk(Read("zdcxsj")));
    settingQuietly_ = true;
    controls_.arrivalSwitch->setChecked(Read("pjtx") == "1");
    settingQuietly_ = false;
    // Auto-query that was on when the program ended goes on (after an
    // autostart too), with the stored minutes.
    if (Read("zdcx") == "1" && MinutesBoxSeconds() > 0) StartCounting(BoundedBoxSeconds(true));
}

void AutoQuerySettings::StartCounting(int seconds) {
    settingQuietly_ = true;
    controls_.autoQuery->setChecked(true);
    settingQuietly_ = false;
    period_ = seconds;
    countdown_ = seconds;
    waitingForRun_ = false;
    controls_.remaining->setText(RemainingText(countdown_));
    controls_.remaining->show();
    toolkit::SetTimerPeriod(*controls_.timer, kTickMilliseconds);
}

void AutoQuerySettings::RestoreOnTopFromSettings() {
    const bool onTop = Read("zzzq") == "1";
    settingQuietly_ = true;
    controls_.alwaysOnTop->setChecked(onTop);
    settingQuietly_ = false;
    toolkit::SetStaysOnTop(*controls_.queryWindow, onTop);
}

void AutoQuerySettings::CountdownStep() {
    if (!waitingForRun_) {
        --countdown_;
        controls_.remaining->setText(RemainingText(countdown_));
        if (countdown_ != 0) return;
    }
    // A new run never starts before the last one has ended (it would stop
    // it): the countdown waits at 0, and the run's end reloads it.
    if (runGoing_ && runGoing_()) {
        waitingForRun_ = true;
        return;
    }
    waitingForRun_ = false;
    startBatchRun_();
    // The run reloads the countdown from the period when it ends; until then
    // the minutes box decides, never below the service's minimum. A box
    // edited to nothing meanwhile keeps the period, so the countdown never
    // goes below zero.
    const int seconds = BoundedBoxSeconds(false);
    countdown_ = seconds > 0 ? seconds : period_;
}

void AutoQuerySettings::OnAutoQueryClicked() {
    if (!controls_.autoQuery->isChecked()) {
        Write("zdcx", false);
        toolkit::SetTimerPeriod(*controls_.timer, 0);
        // The countdown stopped where it was; it shows only while it runs.
        controls_.remaining->setText(OffText());
        controls_.remaining->hide();
        return;
    }
    const int seconds = BoundedBoxSeconds(true);
    if (seconds <= 0) {
        // A period of zero or less would never reach 0 and count on into
        // negative seconds: refuse it.
        static const std::string kInvalid = text::Gbk("自动查询间隔无效，请输入大于0的分钟数！");
        settingQuietly_ = true;
        controls_.autoQuery->setChecked(false);
        settingQuietly_ = false;
        Write("zdcx", false);
        toolkit::SetTimerPeriod(*controls_.timer, 0);
        controls_.remaining->hide();
        showBalloon_(kInvalid, 3);
        return;
    }
    Write("zdcx", true);
    // The minutes in use are kept as well (also when they came from the
    // window design and were never typed).
    files::IniFile::WriteKey(settingsPath_, "zdcxsj", "zdcxsj",
                               toolkit::ToGbk(controls_.minutes->text()));
    StartCounting(seconds);
}

void AutoQuerySettings::OnArrivalSwitchClicked() {
    Write("pjtx", controls_.arrivalSwitch->isChecked());
}

void AutoQuerySettings::OnAlwaysOnTopClicked() {
    const bool onTop = controls_.alwaysOnTop->isChecked();
    toolkit::SetStaysOnTop(*controls_.queryWindow, onTop);
    Write("zzzq", onTop);
}

bool AutoQuerySettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controls_.backToQueryWindow && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        controls_.panel->hide();
    }
    return QObject::eventFilter(watched, event);
}

void AutoQuerySettings::Write(const char* key, bool on) {
    // A file that cannot be written is not reported; the box keeps its state.
    files::IniFile::WriteKey(settingsPath_, key, key, on ? "1" : "0");
}

std::string AutoQuerySettings::Read(const char* key) const {
    return files::IniFile::ReadKey(settingsPath_, key, key);
}

int AutoQuerySettings::MinutesBoxSeconds() const {
    return MinutesToSeconds(controls_.minutes->text());
}

}  // namespace quillo::ui
