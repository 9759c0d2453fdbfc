// The balloon of last resort: a small frameless notice in the bottom-right
// corner of the screen that never takes the focus and hides itself.
#pragma once

#include <QRect>
#include <QWidget>
#include <vector>

class QLabel;
class QTimer;

namespace quillo::toolkit {

class NoticePopup : public QWidget {
    Q_OBJECT
public:
    NoticePopup();

    // `error` draws the error mark instead of the information mark.
    // Placed above the areas of `keepClear` that the corner would overlap.
    void ShowNotice(const QString& title, const QString& text, bool error,
                    const std::vector<QRect>& keepClear = {});
    QString Text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* mark_;
    QLabel* title_;
    QLabel* text_;
    QTimer* hideTimer_;
};

}  // namespace quillo::toolkit
