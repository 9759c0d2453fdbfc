#include "query_window/route_detail_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPalette>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <string_view>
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
// A route longer than this goes into the box in pieces of about this size.
constexpr size_t kRoutePieceBytes = 32 * 1024;

// Where the last piece of `text` starts: just after a line end, so that the
// piece holds whole lines and whole GBK characters (neither CR nor LF is ever
// part of a character). A text shorter than a piece, or one whose last line
// is longer, is one piece.
size_t LastPieceStart(std::string_view text) {
    if (text.size() <= kRoutePieceBytes) return 0;
    // The first line start within the last kRoutePieceBytes.
    const size_t lineEnd = text.find('\n', text.size() - kRoutePieceBytes);
    if (lineEnd != std::string_view::npos && lineEnd + 1 < text.size()) return lineEnd + 1;
    // The last line alone is longer: it is the piece.
    const size_t before = text.find_last_of('\n', text.size() - kRoutePieceBytes);
    return before == std::string_view::npos ? 0 : before + 1;
}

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
    ShowRoute(routeText);

    connect(countdownTimer_, &QTimer::timeout, this, [this] { CountdownStep(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { Copy(); });
    toolkit::SetTimerPeriod(*countdownTimer_, kTickMilliseconds);
}

void RouteDetailWindow::ShowRoute(const std::string& routeText) {
    const size_t cut = LastPieceStart(routeText);
    toolkit::AppendEditBoxText(*routeBox_, std::string_view(routeText).substr(cut));
    if (cut == 0) return;
    pendingRoute_.assign(routeText, 0, cut);
    pieceTimer_ = new QTimer(this);
    connect(pieceTimer_, &QTimer::timeout, this, [this] { PutPieceIn(); });
    pieceTimer_->start(0);
}

void RouteDetailWindow::PutPieceIn() {
    const size_t cut = LastPieceStart(pendingRoute_);
    // In front of what the box holds; its caret stays at the end, in view.
    QTextCursor front(routeBox_->document());
    front.insertFragment(QTextDocumentFragment::fromPlainText(
        toolkit::FromGbk(std::string_view(pendingRoute_).substr(cut))));
    pendingRoute_.resize(cut);
    routeBox_->ensureCursorVisible();
    if (pendingRoute_.empty()) {
        std::string().swap(pendingRoute_);
        pieceTimer_->stop();
    }
}

void RouteDetailWindow::CountdownStep() {
    --closeCountdown_;
    countdownLabel_->setText(CountdownText(closeCountdown_));
    if (closeCountdown_ == 0) close();
}

void RouteDetailWindow::Copy() {
    // The whole route, also when part of it is still on its way into the box.
    while (RouteLoading()) PutPieceIn();
    QGuiApplication::clipboard()->setText(toolkit::FromGbk(toolkit::EditBoxText(*routeBox_)));
    copyButton_->setText(QStringLiteral("复制成功!"));
    // Two seconds with the countdown held and no second copy, then close. The
    // window keeps painting meanwhile, so the caption is seen.
    toolkit::SetTimerPeriod(*countdownTimer_, 0);
    copyButton_->setEnabled(false);
    // A disabled button draws its caption in grey; this one is meant to be read.
    QPalette readable = copyButton_->palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    }
    copyButton_->setPalette(readable);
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
