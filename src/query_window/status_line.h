// The line under the progress bar: the main list's counts
// "共N单 · 已签收a · 派件中b · 运输中c · 查询失败d", led during a run by
// "正在查询 i/N". The counts come from the model's running tally of the
// status column, so they cost nothing per row however long the list is; the
// text is rebuilt at most once per turn of the event loop.
#pragma once

#include <QObject>
#include <QString>

class QLabel;

namespace quillo::toolkit {
class WaybillTableModel;
}

namespace quillo::ui {

class StatusLine : public QObject {
    Q_OBJECT
public:
    StatusLine(QLabel& label, toolkit::WaybillTableModel& mainModel, QObject* parent = nullptr);

    // A run's progress: shown from the first call until RunEnded.
    void SetRunProgress(int position, int maximum);
    void RunEnded();

    // The text as it reads once pending updates are drawn.
    QString Text() const;

private:
    void Schedule();
    void Update();

    QLabel& label_;
    toolkit::WaybillTableModel& model_;
    bool running_ = false;
    int position_ = 0;
    int maximum_ = 0;
    bool scheduled_ = false;
};

}  // namespace quillo::ui
