// RouteDetailWindow ("详细走件流程"): a modal window with a row's waybill
// number, carrier and whole route, one trace record per line, a button that
// copies it all to the clipboard, and a countdown that closes the window
// after 20 seconds. While it is open it holds the QueryWindow's always-on-top
// state; whenever it closes, the state is restored from softset.ini.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "engine/courier_contact.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace quillo::toolkit {
class WaybillListView;
}

namespace quillo::ui {

class RouteDetailWindow : public QDialog {
    Q_OBJECT
public:
    // "快递单号：" number "    快递公司：" carrier CR LF, then the route with
    // every "[换行]" turned into CR LF. All GBK.
    static std::string RouteText(const std::string& number, const std::string& carrier,
                                 const std::string& route);

    // Opens the window modally for the selected row of `list` and returns when
    // it has closed. Opens nothing and returns false when no row is selected
    // or the row's carrier is empty (never queried).
    // `historyFor` (optional) gives the status changes kept for a number.
    using HistorySource = std::function<std::string(const std::string& number)>;
    // `customerFor` (optional) gives the lines naming the customer behind a
    // number (GBK, LF between lines).
    using CustomerSource = std::function<std::string(const std::string& number)>;
    static bool OpenForSelectedRow(QWidget* queryWindow, toolkit::WaybillListView& list,
                                   const std::function<void()>& restoreOnTop,
                                   const HistorySource& historyFor = {},
                                   const CustomerSource& customerFor = {});

    // A double-click (or Enter) on any of `lists` opens the window over
    // `queryWindow` for that list's selected row, with the customer behind
    // the number from `customerFor`.
    static void ConnectTo(QWidget* queryWindow, std::vector<toolkit::WaybillListView*> lists,
                          std::function<void()> restoreOnTop, HistorySource historyFor = {},
                          CustomerSource customerFor = {});

    // routeText: GBK, the text shown. restoreOnTop runs once, when the window
    // closes, whichever way.
    RouteDetailWindow(QWidget* queryWindow, const std::string& routeText,
                      std::function<void()> restoreOnTop);

    // Each tick of 时钟1.
    void CountdownStep();
    // 按钮_复制走件流程.
    void Copy();
    // Lists the parcel's status changes (GBK, one per line) under the route,
    // read-only; the window grows to make room. Nothing for an empty text.
    void ShowHistory(const std::string& historyText);
    // Null until ShowHistory has shown a history.
    QPlainTextEdit* HistoryBox() { return historyBox_; }
    // Names the customer behind the number (GBK lines) above the route, on
    // one line; nothing for an empty text.
    void ShowCustomer(const std::string& customerLines);
    // Null until ShowCustomer has shown a customer.
    QLabel* CustomerLabel() { return customerLabel_; }
    // The courier the route names, on a line of its own above the route with
    // a button that copies name and phone.
    void ShowCourier(const engine::CourierContact& courier);
    // Null until ShowCourier has shown a courier.
    QLabel* CourierLabel() { return courierLabel_; }
    QPushButton* CourierCopyButton() { return courierCopy_; }

    // True while part of a long route is still being put into 编辑框1.
    bool RouteLoading() const { return !pendingRoute_.empty(); }

    int CloseCountdown() const { return closeCountdown_; }
    QPlainTextEdit& RouteBox() { return *routeBox_; }
    QPushButton& CopyButton() { return *copyButton_; }
    QLabel& CountdownLabel() { return *countdownLabel_; }

    void done(int result) override;

private:
    // A long route goes into the box a piece at a time, its end first (where
    // the box shows it), with the window's events served between pieces.
    void ShowRoute(const std::string& routeText);
    void PutPieceIn();

    QPlainTextEdit* routeBox_;  // 编辑框1
    // The head of the route not in the box yet (GBK), and what puts it in.
    std::string pendingRoute_;
    QTimer* pieceTimer_ = nullptr;
    QPushButton* copyButton_;  // 按钮_复制走件流程
    QLabel* countdownLabel_;   // 标签_倒计时
    QTimer* countdownTimer_;   // 时钟1
    QPlainTextEdit* historyBox_ = nullptr;
    QLabel* customerLabel_ = nullptr;
    QLabel* courierLabel_ = nullptr;
    QPushButton* courierCopy_ = nullptr;
    std::function<void()> restoreOnTop_;
    int closeCountdown_ = 20;
};

}  // namespace quillo::ui
