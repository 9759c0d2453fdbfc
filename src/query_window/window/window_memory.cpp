#include "query_window/window/window_memory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "engine/waybill_columns.h"
#include "files/ini_file.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

constexpr const char* kPlaceKey = "window_place";
constexpr const char* kColumnsKey = "column_widths";
// The remark column takes the room left; the columns before it are stored.
constexpr int kStoredColumns = engine::kColumnRemark;

std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    for (const QString& part : QString::fromLatin1(text).split(QChar(u','))) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok) return {};
        numbers.push_back(value);
    }
    return numbers;
}

}  // namespace

WindowMemory::WindowMemory(QWidget& window, std::vector<toolkit::WaybillListView*> lists,
                           QString settingsPath, QObject* parent)
    : QObject(parent),
      window_(window),
      lists_(std::move(lists)),
      settingsPath_(std::move(settingsPath)),
      saveTimer_(new QTimer(this)) {
    saveTimer_->setSingleShot(true);
    connect(saveTimer_, &QTimer::timeout, this, &WindowMemory::SaveNow);
    window_.installEventFilter(this);
    for (toolkit::WaybillListView* list : lists_) {
        connect(list->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this, list](int column, int, int width) { ColumnResized(list, column, width); });
    }
}

void WindowMemory::Restore() {
    restoring_ = true;
    const std::vector<int> place =
        Numbers(files::IniFile::ReadKey(settingsPath_, kPlaceKey, kPlaceKey));
    if (place.size() == 5) {
        QRect rect(place[0], place[1], std::max(place[2], window_.minimumWidth()),
                   std::max(place[3], window_.minimumHeight()));
        // The screen may have shrunk since (another monitor, a larger scale):
        // the window comes back no larger than the screen and wholly on it.
        // A place on a screen that is no longer there would put the window
        // out of reach: then only the size is kept.
        const QScreen* screen = QGuiApplication::screenAt(rect.center());
        const QScreen* sizing = screen != nullptr ? screen : QGuiApplication::primaryScreen();
        if (sizing != nullptr) {
            const QRect room = sizing->availableGeometry();
            // Room for the frame and title bar the window manager adds.
            rect.setSize(rect.size()
                             .boundedTo(room.size() - QSize(16, 48))
                             .expandedTo(window_.minimumSize()));
            if (screen != nullptr) {
                rect.moveLeft(std::clamp(rect.left(), room.left(),
                                         std::max(room.left(), room.right() - rect.width())));
                rect.moveTop(std::clamp(rect.top(), room.top(),
                                        std::max(room.top(), room.bottom() - rect.height())));
            }
        }
        if (screen != nullptr) {
            window_.setGeometry(rect);
        } else {
            window_.resize(rect.size());
        }
        normalGeometry_ = window_.geometry();
        if (place[4] != 0) window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    }
    const std::vector<int> widths =
        Numbers(files::IniFile::ReadKey(settingsPath_, kColumnsKey, kColumnsKey));
    if (widths.size() == static_cast<size_t>(kStoredColumns)) {
        for (toolkit::WaybillListView* list : lists_) {
            for (int column = 0; column < kStoredColumns; ++column) {
                list->SetDesignColumnWidth(
                    column, std::clamp(widths[static_cast<size_t>(column)], 8, 4000));
            }
        }
    }
    restoring_ = false;
    geometryChanged_ = false;
    columnsChanged_ = false;
}

void WindowMemory::SaveNow() {
    saveTimer_->stop();
    if (geometryChanged_) {
        geometryChanged_ = false;
        const QRect rect = normalGeometry_.isValid() ? normalGeometry_ : window_.geometry();
        const bool maximised = window_.isMaximized();
        const QString place = QStringLiteral("%1,%2,%3,%4,%5")
                                  .arg(rect.x())
                                  .arg(rect.y())
                                  .arg(rect.width())
                                  .arg(rect.height())
                                  .arg(maximised ? 1 : 0);
        files::IniFile::WriteKey(settingsPath_, kPlaceKey, kPlaceKey, place.toStdString());
    }
    if (columnsChanged_ && !lists_.empty()) {
        columnsChanged_ = false;
        QStringList widths;
        for (int column = 0; column < kStoredColumns; ++column) {
            widths << QString::number(lists_.front()->DesignColumnWidth(column));
        }
        files::IniFile::WriteKey(settingsPath_, kColumnsKey, kColumnsKey,
                                 widths.join(QChar(u',')).toStdString());
    }
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && !restoring_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                // The maximised geometry is not the one to come back to.
                if (!window_.isMaximized() && !window_.isMinimized() && window_.isVisible()) {
                    normalGeometry_ = window_.geometry();
                }
                [[fallthrough]];
            case QEvent::WindowStateChange:
                if (window_.isVisible()) {
                    geometryChanged_ = true;
                    saveTimer_->start(kSaveDelayMilliseconds);
                }
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowMemory::ColumnResized(toolkit::WaybillListView* list, int column, int width) {
    // A record column fitted to the list's width is no choice of the user's.
    if (restoring_ || column >= kStoredColumns || list->Fitting()) return;
    restoring_ = true;  // the copies below are not drags of their own
    for (toolkit::WaybillListView* other : lists_) {
        if (other != list && other->columnWidth(column) != width)
            other->setColumnWidth(column, width);
    }
    restoring_ = false;
    columnsChanged_ = true;
    saveTimer_->start(kSaveDelayMilliseconds);
}

}  // namespace quillo::ui
