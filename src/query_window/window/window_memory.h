// Remembers the QueryWindow's size and place and the column widths the user
// drags, in softset.ini: [window_place] "x,y,width,height,maximised" and
// [column_widths] the widths of the columns before the remark, comma
// separated. Written shortly after the last change (a drag writes once, not
// on every pixel) and when the program ends.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <vector>

class QTimer;
class QWidget;

namespace quillo::toolkit {
class WaybillListView;
}

namespace quillo::ui {

class WindowMemory : public QObject {
    Q_OBJECT
public:
    // `lists` share their column widths: a drag in one applies to all.
    WindowMemory(QWidget& window, std::vector<toolkit::WaybillListView*> lists,
                 QString settingsPath, QObject* parent = nullptr);

    // Puts the window and the columns where softset.ini says; the window
    // stays as built when nothing is stored. Before the window is shown.
    void Restore();
    // Writes what is pending now.
    void SaveNow();

    static constexpr int kSaveDelayMilliseconds = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ColumnResized(toolkit::WaybillListView* list, int column, int width);

    QWidget& window_;
    std::vector<toolkit::WaybillListView*> lists_;
    QString settingsPath_;
    QTimer* saveTimer_;
    QRect normalGeometry_;
    bool restoring_ = false;
    bool geometryChanged_ = false;
    bool columnsChanged_ = false;
};

}  // namespace quillo::ui
