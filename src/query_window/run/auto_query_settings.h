// The settings panel of the QueryWindow and the automatic re-query: the
// switches stored in softset.ini, the minutes box, the one-second countdown
// timer and the label that shows the seconds left.
//
// softset.ini holds one-key sections named like their keys:
//   [zdcx]   zdcx=1|0    auto-query ticked; written on every click, read at
//                        start-up: auto-query that was on resumes
//   [zdcxsj] zdcxsj=...  minutes as typed; written when edited and when
//                        auto-query is ticked, read at start-up
//   [pjtx]   pjtx=1|0    arrival popup switch; written on click, read at start-up
//   [zzzq]   zzzq=1|0    always on top; written on click, read whenever a route
//                        window closes (never at start-up)
#pragma once

#include <QObject>
#include <QString>
#include <algorithm>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace quillo::ui {

// The controls the panel works on; all owned by the QueryWindow.
struct AutoQueryControls {
    QWidget* queryWindow = nullptr;
    QWidget* panel = nullptr;             // 分组框1
    QLineEdit* minutes = nullptr;         // 编辑框_自动查询时间
    QCheckBox* autoQuery = nullptr;       // 选择框_自动查询
    QCheckBox* arrivalSwitch = nullptr;   // 选择框_派件提示
    QCheckBox* alwaysOnTop = nullptr;     // 选择框_总在最前开关
    QLabel* backToQueryWindow = nullptr;  // 透明标签3 "返回查询窗口"
    QLabel* remaining = nullptr;          // 标签_剩余时间提示
    QTimer* timer = nullptr;              // 时钟_控制定时查询
};

class AutoQuerySettings : public QObject {
    Q_OBJECT
public:
    // startBatchRun starts a batch run (it stops a run still going);
    // showBalloon shows a notice (GBK text, kind 1 information, 3 error).
    AutoQuerySettings(const AutoQueryControls& controls, QString settingsPath,
                      std::function<void()> startBatchRun,
                      std::function<void(const std::string& text, int kind)> showBalloon,
                      QObject* parent = nullptr);

    // The minutes-to-seconds rule: full-width characters read as their
    // half-width forms, the leading decimal number is read as atof does (no
    // number gives 0), times 60, the fraction dropped toward zero; clamped to
    // the 32-bit range.
    static int MinutesToSeconds(const QString& minutesText);
    // "距离自动查询还剩" N "秒".
    static QString RemainingText(int seconds);
    // The countdown label's text once auto-query is switched off (the label
    // is hidden then: it shows only while auto-query is on).
    static QString OffText();

    // Start-up: the minutes box from zdcxsj, the arrival switch from pjtx;
    // with zdcx = 1 and minutes above zero, auto-query ticked and counting.
    void ReadAtStartUp();
    // A route window closed: the always-on-top box and the QueryWindow's
    // on-top state from zzzq ("1" on, anything else off).
    void RestoreOnTopFromSettings();

    // What bounds the automatic runs: the shortest period the chosen service
    // allows (a shorter one typed or stored is counted as that, and the
    // user is told; the file keeps what was typed) and whether a run is
    // still going (the countdown then waits at 0 for its end). Unset: the
    // default service's minimum, and no run is ever going.
    void SetRunLimits(std::function<int()> minimumSeconds, std::function<bool()> runGoing);

    // Each tick of the timer: count down, and at 0 start a run and reload the
    // countdown from the minutes box; at 0 while a run is still going, wait
    // for it (its end reloads the countdown from the period).
    void CountdownStep();
    // The end of a batch run: the countdown starts again from the period.
    // The end of a run: the period again, never below the floor of the
    // service chosen now (it may have changed while the countdown ran).
    void ResetCountdown() {
        waitingForRun_ = false;
        if (period_ > 0) period_ = std::max(period_, MinimumSeconds());
        countdown_ = period_;
    }
    // Another service was chosen: a countdown started under a lower floor
    // starts over under the new one at once (and says so), instead of
    // asking the new service at the old pace until the next start.
    void ApplyServiceFloor();

    int AutoQueryCountdown() const { return countdown_; }
    int AutoQueryPeriod() const { return period_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAutoQueryClicked();
    // Ticked, counting down `seconds`, the countdown shown.
    void StartCounting(int seconds);
    void OnArrivalSwitchClicked();
    void OnAlwaysOnTopClicked();
    void Write(const char* key, bool on);
    std::string Read(const char* key) const;
    int MinutesBoxSeconds() const;
    int MinimumSeconds() const;
    // The minutes box in seconds, raised to the service's minimum (saying so
    // when `tell`); zero or less as it is.
    int BoundedBoxSeconds(bool tell);

    AutoQueryControls controls_;
    QString settingsPath_;
    std::function<void()> startBatchRun_;
    std::function<void(const std::string&, int)> showBalloon_;
    int countdown_ = 0;
    // The program sets a box (from softset.ini, or taking back a refused
    // tick): its handler does not run, nothing is written.
    bool settingQuietly_ = false;
    int period_ = 0;
    std::function<int()> minimumSeconds_;
    std::function<bool()> runGoing_;
    bool waitingForRun_ = false;  // the countdown reached 0 while a run was going
};

}  // namespace quillo::ui
