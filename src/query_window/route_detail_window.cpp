#include "query_window/route_detail_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <utility>

#include "engine/waybill_columns.h"
#include "query_window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/qt_text.h"
#include "toolkit/stay_on_top.h"
#include "toolkit/time_scale.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

constexpr int kCloseAfterSeconds = 20;
constexpr int kTickMilliseconds = 1000;
constexpr int kCopyPauseMilliseconds = 2000;

QString CountdownText(int seconds) {
    return QString::number(seconds) + QStringLiteral("秒后关闭此窗口");
}

}  // namespace

std::string RouteDetailWindow::RouteText(const std::string& number, const std::string& carrier,
                                         const std::string& route) {
    static const std::string kNumber = text::Gbk("快递单号：");
    static const std::string kCarrier = text::Gbk("    快递公司：");
    return kNumber + number + kCarrier + carrier + "\r\n" +
           text::ReplaceAll(route, engine::RouteLineMarker(), "\r\n");
}

bool RouteDetailWindow::OpenForSelectedRow(QWidget* queryWindow, toolkit::WaybillListView& list,
                                           const std::function<void()>& restoreOnTop,
                                           const HistorySource& historyFor) {
    const int row = list.SelectedRow();  // -1 reads as empty cells
    const auto& model = list.Model();
    const std::string& carrier = model.Cell(row, engine::kColumnCarrier);
    if (carrier.empty()) return false;
    // A snapshot: results that arrive while the window is open do not change it.
    const std::string routeText = RouteText(model.Cell(row, engine::kColumnWaybill), carrier,
                                            model.Cell(row, engine::kColumnRoute));
    RouteDetailWindow window(queryWindow, routeText, restoreOnTop);
    if (historyFor) window.ShowHistory(historyFor(model.Cell(row, engine::kColumnWaybill)));
    window.exec();
    return true;
}

void RouteDetailWindow::ConnectTo(QueryWindow& window, std::function<void()> restoreOnTop,
                                  HistorySource historyFor) {
    for (toolkit::WaybillListView* list : {window.MainList(), window.FilteredList()}) {
        QObject::connect(list, &QAbstractItemView::doubleClicked, &window,
                         [&window, list, restoreOnTop, historyFor] {
                             OpenForSelectedRow(&window, *list, restoreOnTop, historyFor);
                         });
    }
}

void RouteDetailWindow::ShowHistory(const std::string& historyText) {
    if (historyText.empty() || historyBox_ != nullptr) return;
    constexpr int kHistoryHeight = 112;
    setFixedSize(width(), height() + kHistoryHeight);
    auto* caption = new QLabel(QStringLiteral("状态变化："), this);
    caption->setGeometry(8, 386, 200, 18);
    historyBox_ = new QPlainTextEdit(this);
    historyBox_->setObjectName(QStringLiteral("编辑框_状态变化"));
    historyBox_->setGeometry(8, 406, 653, 88);
    historyBox_->setReadOnly(true);
    toolkit::AppendEditBoxText(*historyBox_, historyText);
    caption->show();
    historyBox_->show();
}

RouteDetailWindow::RouteDetailWindow(QWidget* queryWindow, const std::string& routeText,
                                     std::function<void()> restoreOnTop)
    : QDialog(queryWindow),
      routeBox_(new QPlainTextEdit(this)),
      copyButton_(new QPushButton(QStringLiteral("复制走件流程"), this)),
      countdownLabel_(new QLabel(CountdownText(kCloseAfterSeconds), this)),
      countdownTimer_(new QTimer(this)),
      restoreOnTop_(std::move(restoreOnTop)) {
    setObjectName(QStringLiteral("RouteDetailWindow"));
    setWindowTitle(QStringLiteral("详细走件流程"));
    setFixedSize(669, 388);
    setModal(true);
    routeBox_->setObjectName(QStringLiteral("编辑框1"));
    routeBox_->setGeometry(-3, 0, 664, 328);
    // The box's left edge lies outside the window: keep the text off it.
    routeBox_->document()->setDocumentMargin(8);
    copyButton_->setObjectName(QStringLiteral("按钮_复制走件流程"));
    copyButton_->setGeometry(261, 330, 112, 32);
    countdownLabel_->setObjectName(QStringLiteral("标签_倒计时"));
    countdownLabel_->setGeometry(477, 334, 128, 24);
    countdownTimer_->setObjectName(QStringLiteral("时钟1"));

    // The window takes the QueryWindow's place on top while it is open.
    if (queryWindow != nullptr && toolkit::StaysOnTop(*queryWindow)) {
        toolkit::SetStaysOnTop(*queryWindow, false);
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    closeCountdown_ = kCloseAfterSeconds;
    toolkit::AppendEditBoxText(*routeBox_, routeText);

    connect(countdownTimer_, &QTimer::timeout, this, [this] { CountdownStep(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { Copy(); });
    toolkit::SetTimerPeriod(*countdownTimer_, kTickMilliseconds);
}

void RouteDetailWindow::CountdownStep() {
    --closeCountdown_;
    countdownLabel_->setText(CountdownText(closeCountdown_));
    if (closeCountdown_ == 0) close();
}

void RouteDetailWindow::Copy() {
    QGuiApplication::clipboard()->setText(toolkit::FromGbk(toolkit::EditBoxText(*routeBox_)));
    copyButton_->setText(QStringLiteral("复制成功!"));
    // Two seconds with the countdown held and no second copy, then close. The
    // window keeps painting meanwhile, so the caption is seen.
    toolkit::SetTimerPeriod(*countdownTimer_, 0);
    copyButton_->setEnabled(false);
    QTimer::singleShot(toolkit::ScaledMilliseconds(kCopyPauseMilliseconds), this,
                       [this] { close(); });
}

void RouteDetailWindow::done(int result) {
    toolkit::SetTimerPeriod(*countdownTimer_, 0);
    QDialog::done(result);
    if (restoreOnTop_) {
        auto restore = std::move(restoreOnTop_);
        restoreOnTop_ = nullptr;
        restore();
    }
}

}  // namespace quillo::ui
