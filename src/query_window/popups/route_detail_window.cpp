#include "query_window/popups/route_detail_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <string_view>
#include <utility>

#include "engine/waybill_columns.h"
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
                                           const HistorySource& historyFor,
                                           const CustomerSource& customerFor) {
    const int row = list.SelectedRow();  // -1 reads as empty cells
    const auto& model = list.Model();
    // Copies: reading the route may fetch it, which writes the row.
    const std::string carrier(model.Cell(row, engine::kColumnCarrier));
    if (carrier.empty()) return false;
    const std::string number(model.Cell(row, engine::kColumnWaybill));
    // A snapshot: results that arrive while the window is open do not change it.
    const std::string routeText =
        RouteText(number, carrier, std::string(model.Cell(row, engine::kColumnRoute)));
    RouteDetailWindow window(queryWindow, routeText, restoreOnTop);
    if (customerFor) window.ShowCustomer(customerFor(number));
    if (const auto courier = engine::CourierOfRoute(model.Cell(row, engine::kColumnRoute))) {
        window.ShowCourier(*courier);
    }
    if (historyFor) window.ShowHistory(historyFor(number));
    window.exec();
    return true;
}

namespace {

// Enter (without modifiers) on a list opens the route window of its
// selected row, as a double-click does.
class EnterOpensRoute : public QObject {
public:
    EnterOpensRoute(QObject* parent, std::function<void(toolkit::WaybillListView&)> open)
        : QObject(parent), open_(std::move(open)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        auto* list = qobject_cast<toolkit::WaybillListView*>(watched);
        if (!enter || modifiers != Qt::NoModifier || list == nullptr) return false;
        event->accept();
        open_(*list);
        return true;
    }

private:
    std::function<void(toolkit::WaybillListView&)> open_;
};

}  // namespace

void RouteDetailWindow::ConnectTo(QWidget* queryWindow,
                                  std::vector<toolkit::WaybillListView*> lists,
                                  std::function<void()> restoreOnTop, HistorySource historyFor,
                                  CustomerSource customerFor) {
    const auto open = [queryWindow, restoreOnTop, historyFor,
                       customerFor](toolkit::WaybillListView& list) {
        OpenForSelectedRow(queryWindow, list, restoreOnTop, historyFor, customerFor);
    };
    auto* enter = new EnterOpensRoute(queryWindow, open);
    for (toolkit::WaybillListView* list : lists) {
        QObject::connect(list, &QAbstractItemView::doubleClicked, queryWindow,
                         [list, open] { open(*list); });
        list->installEventFilter(enter);
    }
}

void RouteDetailWindow::ShowCustomer(const std::string& customerLines) {
    if (customerLines.empty() || customerLabel_ != nullptr) return;
    QString shown = toolkit::FromGbk(customerLines);
    shown.replace(QChar(u'\n'), QStringLiteral("    "));
    customerLabel_ = new QLabel(shown, this);
    customerLabel_->setObjectName(QStringLiteral("标签_收件人信息"));
    customerLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    customerLabel_->setContentsMargins(8, 4, 0, 2);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, customerLabel_);
    resize(width(), height() + customerLabel_->sizeHint().height());
}

void RouteDetailWindow::ShowCourier(const engine::CourierContact& courier) {
    if (courierLabel_ != nullptr) return;
    QString shown = toolkit::FromGbk(courier.role) + QStringLiteral("：");
    if (!courier.name.empty()) shown += toolkit::FromGbk(courier.name);
    if (!courier.phone.empty()) {
        if (!courier.name.empty()) shown += QStringLiteral("    ");
        shown += QStringLiteral("电话 ") + toolkit::FromGbk(courier.phone);
    }
    courierLabel_ = new QLabel(shown, this);
    courierLabel_->setObjectName(QStringLiteral("标签_派件员"));
    courierLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    courierCopy_ = new QPushButton(QStringLiteral("复制"), this);
    courierCopy_->setObjectName(QStringLiteral("按钮_复制派件员"));
    courierCopy_->setAccessibleName(QStringLiteral("复制派件员姓名和电话"));
    const QString line = toolkit::FromGbk(engine::CourierLine(courier));
    connect(courierCopy_, &QPushButton::clicked, this, [this, line] {
        QGuiApplication::clipboard()->setText(line);
        courierCopy_->setText(QStringLiteral("已复制"));
    });
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 2, 0, 2);
    row->addWidget(courierLabel_, 1);
    row->addWidget(courierCopy_);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertLayout(column->indexOf(routeBox_), row);
    resize(width(), height() + courierCopy_->sizeHint().height() + 4);
}

void RouteDetailWindow::ShowHistory(const std::string& historyText) {
    if (historyText.empty() || historyBox_ != nullptr) return;
    constexpr int kHistoryHeight = 112;
    auto* caption = new QLabel(QStringLiteral("状态变化（最新在上）："), this);
    caption->setObjectName(QStringLiteral("标签_状态变化"));
    historyBox_ = new QPlainTextEdit(this);
    historyBox_->setObjectName(QStringLiteral("编辑框_状态变化"));
    historyBox_->setReadOnly(true);
    historyBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    historyBox_->setMinimumHeight(60);
    toolkit::AppendEditBoxText(*historyBox_, historyText);
    historyBox_->moveCursor(QTextCursor::Start);
    // Between the route and the button row: nothing sits under the button.
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int below = column->indexOf(routeBox_) + 1;
    column->insertWidget(below, caption);
    column->insertWidget(below + 1, historyBox_, 0);
    resize(width(), height() + kHistoryHeight);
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
    setModal(true);
    routeBox_->setObjectName(QStringLiteral("编辑框1"));
    routeBox_->document()->setDocumentMargin(8);
    copyButton_->setObjectName(QStringLiteral("按钮_复制走件流程"));
    countdownLabel_->setObjectName(QStringLiteral("标签_倒计时"));
    countdownTimer_->setObjectName(QStringLiteral("时钟1"));

    // The route box fills the window above a row with the copy button in the
    // middle and the countdown to its right: 669 x 388 with the route box
    // 328 high by default; the window may be resized.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 8, 4);
    column->setSpacing(2);
    column->addWidget(routeBox_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    copyButton_->setMinimumSize(copyButton_->sizeHint().expandedTo(QSize(112, 32)));
    countdownLabel_->setMinimumSize(countdownLabel_->sizeHint().expandedTo(QSize(128, 24)));
    buttons->addStretch(261);
    buttons->addWidget(copyButton_);
    buttons->addStretch(104);
    buttons->addWidget(countdownLabel_);
    buttons->addStretch(56);
    column->addLayout(buttons);
    column->addSpacing(22);
    resize(669, 388);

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
