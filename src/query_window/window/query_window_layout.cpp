// The QueryWindow's geometry: its controls on layouts that keep them where
// they sit at the default size and give a larger window's room to the lists,
// the settings panel over the paste box, the default size and the areas our
// corner popups keep clear of.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "engine/waybill_columns.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/run/run_scope.h"
#include "query_window/settings/extra_switches.h"
#include "query_window/window/query_window.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/notice_popup.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

namespace {
// A row of the left column: `left` and `right` pixels in from the column's
// edges, as the controls sit at the default size.
QHBoxLayout* Row(int left, int right, int spacing = 0) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, 0, right, 0);
    row->setSpacing(spacing);
    return row;
}

// At least the design height, more when the theme's font needs it.
void AtLeast(QWidget* widget, int width, int height) {
    const QSize hint = widget->sizeHint();
    widget->setMinimumSize(std::max(width, width > 0 ? hint.width() : 0),
                           std::max(height, hint.height()));
}

}  // namespace

void QueryWindow::LayOutControls() {
    // Margins and spacings put every control where it sits at the default
    // size; the paste box and the lists take what the window has beyond it.
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(3, 0, 7, 0);
    root->setSpacing(2);

    // Left column, 221 wide at the default size (wider when its texts need it).
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addSpacing(3);
    AtLeast(pasteTitleLabel_, 0, 36);
    auto* titleRow = Row(11, 2);
    titleRow->addWidget(pasteTitleLabel_);
    left->addLayout(titleRow);
    left->addWidget(pasteBox_, 1);
    auto* duplicatesRow = Row(8, 8);
    duplicatesRow->addWidget(duplicatesLabel_);
    left->addLayout(duplicatesRow);
    left->addSpacing(1);
    AtLeast(addButton_, 0, 32);
    auto* addRow = Row(6, 7);
    addRow->addWidget(addButton_);
    left->addLayout(addRow);
    left->addSpacing(2);
    AtLeast(findBox_, 0, 24);
    AtLeast(findButton_, 79, 24);
    findButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    findRow_ = Row(8, 8);
    findRow_->addWidget(findBox_, 1);
    findRow_->addWidget(findButton_);
    left->addLayout(findRow_);
    left->addSpacing(2);
    AtLeast(startButton_, 0, 32);
    AtLeast(stopButton_, 56, 32);
    stopButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    startRow_ = Row(5, 8, 2);
    auto* startRow = startRow_;
    startRow->addWidget(startButton_, 1);
    startRow->addWidget(stopButton_);
    left->addLayout(startRow);
    left->addWidget(runCostLabel_);
    left->addSpacing(4);
    countdownLabel_->setMinimumHeight(16);
    auto* countdownRow = Row(3, 10);
    countdownRow->addWidget(countdownLabel_);
    left->addLayout(countdownRow);
    // The countdown's place stays when it is hidden.
    QSizePolicy keepPlace = countdownLabel_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    countdownLabel_->setSizePolicy(keepPlace);
    left->addSpacing(30);
    const int leftWidth =
        std::max({221, pasteTitleLabel_->sizeHint().width() + 13,
                  addButton_->sizeHint().width() + 13, findRow_->sizeHint().width(),
                  startRow->sizeHint().width(), countdownLabel_->sizeHint().width() + 13});
    pasteBox_->setFixedWidth(leftWidth);
    root->addLayout(left);

    // Right column: the filter strip, the lists, the progress bar and the
    // status line.
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    // One line of filters; a second one under it only on a screen too narrow
    // for them (FitToScreen).
    filterLines_ = new QVBoxLayout(filterGroup_);
    filterLines_->setContentsMargins(0, 0, 0, 0);
    filterLines_->setSpacing(2);
    filterRow_ = new QHBoxLayout;
    filterLines_->addLayout(filterRow_);
    filterRow_->setContentsMargins(6, 0, 3, 0);
    filterRow_->setSpacing(0);
    filterRow_->addWidget(interfaceSelector_);
    // The free stretch left of the filters gives way when the window is
    // narrow; a wider window leaves the room on the right, where further
    // filters may go.
    filterRow_->addSpacerItem(new QSpacerItem(320, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
    const auto radio = [this](QRadioButton* button, int width, int gapAfter) {
        AtLeast(button, width, 16);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        filterRow_->addWidget(button);
        // The gap a radio has at the default size; it gives way on a
        // screen too narrow for it (960 logical pixels at 200 %).
        filterRow_->addSpacerItem(
            new QSpacerItem(gapAfter, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
    };
    radio(showAllRadio_, 75, 6);
    radio(showSignedRadio_, 82, 14);
    radio(showDeliveringRadio_, 80, 12);
    radio(showInTransitRadio_, 82, 13);
    radio(showFailedRadio_, 96, 7);
    AtLeast(keywordBox_, 0, 20);
    // Wide enough for its whole text at every size (the radios' gaps give
    // way first).
    const int frame =
        keywordBox_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, keywordBox_);
    // (2 pixels of margin each side inside the frame, 1 for the caret.)
    const int wholeText =
        keywordBox_->fontMetrics().horizontalAdvance(keywordBox_->text()) + 2 * frame + 5;
    keywordBox_->setMinimumWidth(wholeText);
    keywordBox_->setMaximumWidth(std::max(wholeText, 168));
    filterRow_->addWidget(keywordBox_, 0);
    filterRow_->addSpacing(1);
    AtLeast(keywordButton_, 64, 20);
    keywordButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    filterRow_->addWidget(keywordButton_);
    filterRow_->addStretch(1);
    filterGroup_->setMinimumHeight(37);
    filterGroup_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* filterLine = new QHBoxLayout;
    filterLine->setContentsMargins(3, 0, 0, 0);
    filterLine->addWidget(filterGroup_);
    right->addLayout(filterLine);
    right->addSpacing(2);
    right->addWidget(mainList_, 1);
    right->addWidget(filteredList_, 1);
    right->addSpacing(4);
    progressBar_->setFixedHeight(19);
    auto* progressLine = new QHBoxLayout;
    progressLine->setContentsMargins(1, 0, 1, 0);
    progressLine->addWidget(progressBar_);
    right->addLayout(progressLine);
    right->addSpacing(2);
    // The status line: further counts or buttons go into this row.
    statusRow_ = new QHBoxLayout;
    statusRow_->setContentsMargins(3, 0, 0, 0);
    statusRow_->addStrut(26);
    statusRow_->setSpacing(8);
    statusLabel_->setMinimumHeight(22);
    statusLabel_->setMinimumWidth(0);
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusRow_->addWidget(statusLabel_, 1);
    right->addLayout(statusRow_);
    // Under the status line, only on a screen too narrow for the counts and
    // the overview's controls side by side (FitToScreen).
    overviewRow_ = new QHBoxLayout;
    overviewRow_->setContentsMargins(3, 0, 0, 0);
    overviewRow_->setSpacing(8);
    right->addLayout(overviewRow_);
    root->addLayout(right, 1);
}

void QueryWindow::LayOutOverviewControls() {
    // The carrier drop-down, 问题件 and 统计 close the status line, right of
    // the family counts they work with; the filter strip above keeps its
    // room for the status filters, so the window stays narrow.
    QComboBox* carrierBox = overview_->CarrierBox();
    AtLeast(carrierBox, 120, 22);
    carrierBox->setMaximumWidth(180);
    carrierBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    statusRow_->addWidget(carrierBox);
    for (QPushButton* button : {overview_->ProblemButton(), overview_->ChangesButton(),
                                overview_->StatisticsButton()}) {
        AtLeast(button, 48, 22);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        statusRow_->addWidget(button);
    }
    statusRow_->addSpacing(1);
    // "继续" shows beside "停止" after a run was stopped with numbers left.
    QPushButton* continueButton = runScope_->ContinueButton();
    AtLeast(continueButton, 56, 32);
    continueButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    startRow_->insertWidget(startRow_->indexOf(stopButton_) + 1, continueButton);
}

void QueryWindow::LayOutSettingsPanel() {
    // The panel's texts in their sections; further settings join them.
    auto* minutesRow = new QHBoxLayout;
    minutesRow->setSpacing(8);
    autoQueryMinutesBox_->setMaximumWidth(56);
    autoQueryMinutesBox_->setMinimumHeight(24);
    minutesRow->addWidget(autoQueryMinutesBox_);
    minutesRow->addWidget(autoQueryCheck_, 1);
    QVBoxLayout* query = extraSwitches_->SectionLayout(SettingsSection::Query);
    query->addLayout(minutesRow);
    query->addWidget(autoQueryNoteLabel_);
    QVBoxLayout* notices = extraSwitches_->SectionLayout(SettingsSection::Notices);
    notices->addWidget(arrivalCheck_);
    notices->addWidget(arrivalNoteLabel_);
    QVBoxLayout* look = extraSwitches_->SectionLayout(SettingsSection::Interface);
    look->addWidget(onTopCheck_);
    look->addWidget(onTopNoteLabel_);
    extraSwitches_->SetBackLabel(backLabel_);
}

std::vector<QRect> QueryWindow::StatusRowAreas() const {
    std::vector<QRect> areas;
    if (!isVisible() || isMinimized()) return areas;
    // The progress bar, the status line and what sits beside it.
    areas.emplace_back(progressBar_->mapToGlobal(QPoint(0, 0)), progressBar_->size());
    for (int i = 0; i < statusRow_->count(); ++i) {
        QWidget* widget = statusRow_->itemAt(i)->widget();
        if (widget != nullptr && widget->isVisible()) {
            areas.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        }
    }
    return areas;
}

std::vector<QRect> QueryWindow::PopupKeepClearAreas() const {
    std::vector<QRect> areas = StatusRowAreas();
    // The tray, where the user clicks to bring the window back.
    const QRect tray = toolkit::BalloonNotifier::Instance().TrayArea();
    if (!tray.isEmpty()) areas.push_back(tray);
    if (!isVisible() || isMinimized()) return areas;
    const auto global = [this](QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    // The paste box, where numbers are typed while notices come in.
    if (pasteBox_->isVisible()) areas.push_back(global(pasteBox_));
    // The buttons of the window.
    for (QWidget* widget : std::initializer_list<QWidget*>{addButton_, findBox_, findButton_,
                                                           startButton_, stopButton_}) {
        if (widget->isVisible()) areas.push_back(global(widget));
    }
    // The filters themselves; the empty stretch of their strip may be covered.
    for (QWidget* filter : filterGroup_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (filter->isVisible()) areas.push_back(global(filter));
    }
    // The status column of the visible list.
    toolkit::WaybillListView* list = VisibleList();
    const int x = list->columnViewportPosition(engine::kColumnStatus);
    if (x >= 0 || list->columnWidth(engine::kColumnStatus) > 0) {
        QWidget* viewport = list->viewport();
        areas.emplace_back(viewport->mapToGlobal(QPoint(x, 0)),
                           QSize(list->columnWidth(engine::kColumnStatus), viewport->height()));
    }
    if (const toolkit::NoticePopup* notice = toolkit::BalloonNotifier::Instance().OwnPopup();
        notice != nullptr && notice->isVisible()) {
        areas.push_back(notice->frameGeometry());
    }
    return areas;
}

void QueryWindow::FitToScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || layout() == nullptr) return;
    const int available = screen->availableGeometry().width();
    layout()->activate();
    // A desktop font larger than the one the layout was drawn for, on a
    // narrow screen (a GTK desktop's 10 or 11 points at 200 % on 1920 x
    // 1080): first the keyword filter takes a line of its own under the
    // status filters, keeping its whole text; should that not do, the
    // keyword box gives up the room for it, before the window reaches past
    // the screen's edge.
    if (layout()->minimumSize().width() > available) {
        filterRow_->removeWidget(keywordBox_);
        filterRow_->removeWidget(keywordButton_);
        auto* keywordLine = new QHBoxLayout;
        keywordLine->setContentsMargins(6, 0, 3, 2);
        keywordLine->setSpacing(1);
        keywordLine->addStretch(1);
        keywordLine->addWidget(keywordBox_);
        keywordLine->addWidget(keywordButton_);
        filterLines_->addLayout(keywordLine);
        filterLines_->activate();
        layout()->activate();
    }
    if (const int excess = layout()->minimumSize().width() - available; excess > 0) {
        keywordBox_->setMinimumWidth(std::max(keywordBox_->minimumWidth() - excess, 40));
        filterLines_->activate();
        layout()->activate();
    }
    PlaceOverviewControls(available - pasteBox_->width() - 24);
    // The strip's group box and the window learn of it now, not at the next
    // turn of the event loop: the window's size is set from it right after.
    filterLines_->activate();
    filterGroup_->updateGeometry();
}

QSize QueryWindow::DefaultSize() const {
    QSize size(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Room for the window frame and title bar.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        size = size.boundedTo(room);
    }
    return size.expandedTo(layout() != nullptr ? layout()->minimumSize() : minimumSize());
}

void QueryWindow::PlaceSettingsPanel() {
    if (layout() != nullptr) layout()->activate();
    // Over the paste box from just above it down to the add button: 219 x 495
    // at the default size; it grows taller with the window, never wider than
    // the paste box's column, so the list beside it (序号, 运单号) stays
    // uncovered however large the window is.
    const int top = 33;
    const int bottom = addButton_->geometry().top() - 2;
    const int column = pasteBox_->geometry().right() + 1 - 3;
    const int spare = std::max(width() - kWidth, 0);
    const int panelWidth = std::clamp(219 + spare / 2, 219, std::max(219, column));
    settingsPanel_->setGeometry(3, top, std::min(panelWidth, width() - 6),
                                std::max(bottom - top + 1, 200));
    settingsPanel_->raise();
}

void QueryWindow::PlaceOverviewControls(int listWidth) {
    // The family counts keep their whole texts: when they and the overview's
    // drop-down and buttons do not fit side by side in the list's width, the
    // drop-down and buttons go to a line under the counts (and come back
    // when the window is wide enough again).
    if (overview_ == nullptr || statusLabel_->layout() == nullptr) return;
    const std::array<QWidget*, 4> controls = {overview_->CarrierBox(), overview_->ProblemButton(),
                                              overview_->ChangesButton(),
                                              overview_->StatisticsButton()};
    int wanted = statusLabel_->layout()->sizeHint().width() + 8;
    for (QWidget* control : controls) wanted += control->sizeHint().width() + statusRow_->spacing();
    const bool below = wanted > listWidth;
    if (below == (overviewRow_->indexOf(controls[0]) >= 0)) return;
    for (QWidget* control : controls) {
        (below ? statusRow_ : overviewRow_)->removeWidget(control);
    }
    while (QLayoutItem* item = overviewRow_->takeAt(0)) delete item;
    if (below) {
        overviewRow_->addStretch(1);
        for (QWidget* control : controls) overviewRow_->addWidget(control);
        overviewRow_->addSpacing(1);
    } else {
        // Back beside the counts, before the undo bar.
        int at = statusRow_->indexOf(statusLabel_) + 1;
        for (QWidget* control : controls) statusRow_->insertWidget(at++, control);
    }
}

void QueryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceSettingsPanel();
    if (overviewRow_ != nullptr) {
        PlaceOverviewControls(width() - pasteBox_->width() - 24);
    }
}

}  // namespace quillo::ui
