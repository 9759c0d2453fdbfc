#include "query_window/overview/statistics_window.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "engine/waybill_columns.h"
#include "store/results_store.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"
#include "toolkit/waybill_table_model.h"

namespace quillo::ui {
namespace {

using engine::StatusFamilies;
using engine::StatusFamily;
using parcels::CarrierGroup;
using parcels::ListStatistics;

// The copy of the rows takes at most this long between two servings of
// the window's events, looking at the clock every so many rows.
constexpr qint64 kCopySliceMilliseconds = 4;
constexpr int kCopyCheckRows = 1024;

constexpr int kFamilyTab = 0;
constexpr int kDaysTab = 1;
constexpr int kExceptionTab = 2;

// Family colours: signed blue, delivering red, in transit grey, exception
// the 异常 family's own colour (as its rows in the list and its count in the
// status line), failed black, no scan yet sand, not queried light grey.
const std::array<QColor, engine::kStatusFamilyCount>& FamilyColours() {
    static const std::array<QColor, engine::kStatusFamilyCount> colours = {
        QColor(0x1f, 0x5f, 0xd0), QColor(0xd0, 0x30, 0x30),
        QColor(0x70, 0x70, 0x70), toolkit::WaybillTableModel::ColourOf(engine::kColourException),
        QColor(0x20, 0x20, 0x20), QColor(0xb0, 0x98, 0x60), QColor(0xc8, 0xc8, 0xc8),
    };
    return colours;
}

template <typename Line>
QString CarrierTitle(const Line& line) {
    switch (line.group) {
        case CarrierGroup::NoCarrier:
            return QStringLiteral("（无快递公司）");
        case CarrierGroup::Others:
            return QStringLiteral("其他");
        case CarrierGroup::Carrier:
            break;
    }
    return toolkit::FromGbk(line.carrier);
}

QString FamilyTitle(StatusFamily family) { return toolkit::FromGbk(StatusFamilies::Name(family)); }

void FillTable(QTableWidget& table, const QStringList& titles,
               const std::vector<QStringList>& rows) {
    table.clear();
    table.setColumnCount(static_cast<int>(titles.size()));
    table.setHorizontalHeaderLabels(titles);
    table.setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            table.setItem(static_cast<int>(r), c, item);
        }
    }
    table.resizeColumnsToContents();
}

QString Number(double value) { return QString::number(value, 'f', 1); }

}  // namespace

StatisticsWindow::StatisticsWindow(QWidget* parent, StatisticsSources sources)
    : QDialog(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("统计"));
    setAccessibleName(QStringLiteral("统计"));
    setModal(false);
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("选择夹_统计"));
    layout->addWidget(tabs_);
    busyNote_ = new QLabel(QStringLiteral("正在统计…"), this);
    busyNote_->setAccessibleName(busyNote_->text());
    busyNote_->hide();
    layout->addWidget(busyNote_);
    statistics_ = new ListStatistics(this);
    connect(statistics_, &ListStatistics::figuresReady, this, &StatisticsWindow::ShowFigures);
    copySlice_ = new QTimer(this);
    copySlice_->setSingleShot(true);
    copySlice_->setInterval(0);
    connect(copySlice_, &QTimer::timeout, this, &StatisticsWindow::CopySlice);
    drawNext_ = new QTimer(this);
    drawNext_->setSingleShot(true);
    drawNext_->setInterval(0);
    connect(drawNext_, &QTimer::timeout, this, &StatisticsWindow::DrawNext);
    // Rows removed or moved while the copy is taken: it starts again (rows
    // appended are simply copied too).
    const auto restartCopy = [this] {
        if (copying_) Compute(copyWithHistory_);
    };
    const toolkit::WaybillTableModel& model = sources_.mainList->Model();
    connect(&model, &QAbstractItemModel::rowsRemoved, this, restartCopy);
    connect(&model, &QAbstractItemModel::rowsMoved, this, restartCopy);
    connect(&model, &QAbstractItemModel::modelReset, this, restartCopy);
    connect(&model, &QAbstractItemModel::layoutChanged, this, restartCopy);
    familyChart_ = new QChart();
    daysChart_ = new QChart();
    exceptionChart_ = new QChart();
    BuildTab(kFamilyTab, QStringLiteral("状态分布"), familyChart_);
    BuildTab(kDaysTab, QStringLiteral("签收用时"), daysChart_);
    BuildTab(kExceptionTab, QStringLiteral("异常比例"), exceptionChart_);
    // The history charts read every number's history: only when looked at.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == kFamilyTab || !historyStale_) return;
        if (sources_.store() != nullptr) {
            Compute(true);
        } else {
            DrawTab(tab);
        }
    });
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::BuildTab(int tab, const QString& title, QChart* chart) {
    auto* page = new QWidget(tabs_);
    auto* layout = new QVBoxLayout(page);
    auto* stack = new QStackedWidget(page);
    auto* view = new QChartView(chart, stack);
    view->setRenderHint(QPainter::Antialiasing);
    view->setAccessibleName(title + QStringLiteral("图"));
    view->setMinimumHeight(300);
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* note = new QLabel(stack);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setText(QStringLiteral(
        "此图需要查询历史。请在设置中勾选“保存查询结果”，之后每次查询的状态变化都会被记录，"
        "这里就能统计各快递公司的签收用时和经历异常的比例。"));
    note->setAccessibleName(note->text());
    stack->addWidget(view);
    stack->addWidget(note);
    layout->addWidget(stack, 3);

    auto* table = new QTableWidget(page);
    table->setObjectName(QStringLiteral("表格_") + title);
    table->setAccessibleName(title + QStringLiteral("数据"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->hide();
    layout->addWidget(table, 2);

    auto* buttons = new QHBoxLayout();
    auto* copy = new QPushButton(QStringLiteral("复制数据"), page);
    copy->setAccessibleName(QStringLiteral("复制") + title + QStringLiteral("数据"));
    auto* save = new QPushButton(QStringLiteral("导出图片（PNG）"), page);
    save->setAccessibleName(QStringLiteral("导出") + title + QStringLiteral("图片"));
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(copy, &QPushButton::clicked, this,
            [this, tab] { QApplication::clipboard()->setText(TableText(tab)); });
    connect(save, &QPushButton::clicked, this, [this, tab] { AskAndSavePng(tab); });

    views_[static_cast<size_t>(tab)] = view;
    tables_[static_cast<size_t>(tab)] = table;
    storeOffNotes_[static_cast<size_t>(tab)] = tab == kFamilyTab ? nullptr : note;
    stacks_[static_cast<size_t>(tab)] = stack;
    tabs_->addTab(page, title);
}

void StatisticsWindow::Refresh() { Compute(tabs_->currentIndex() != kFamilyTab); }

bool StatisticsWindow::Computing() const {
    return copying_ || statistics_->Computing() || !undrawn_.empty();
}

void StatisticsWindow::Compute(bool withHistory) {
    copyWithHistory_ = withHistory && sources_.store() != nullptr;
    historyStale_ = !copyWithHistory_;
    copy_ = parcels::StatisticsRows();
    copy_.Reserve(static_cast<size_t>(sources_.mainList->Model().RowCount()));
    copyNext_ = 0;
    copying_ = true;
    undrawn_.clear();  // what is still to draw is of older figures
    busyNote_->setText(QStringLiteral("正在统计…"));
    busyNote_->show();
    copySlice_->start();
}

void StatisticsWindow::CopySlice() {
    if (!copying_) return;
    const parcels::ParcelRows& rows = sources_.mainList->Model().Rows();
    QElapsedTimer slice;
    slice.start();
    const int count = rows.Count();
    while (copyNext_ < count) {
        const int end = std::min(count, copyNext_ + kCopyCheckRows);
        // The numbers only serve the history.
        copy_.AddRows(rows, copyNext_, end, copyWithHistory_);
        copyNext_ = end;
        if (copyNext_ < count && slice.elapsed() >= kCopySliceMilliseconds) {
            copySlice_->start();
            return;
        }
    }
    copying_ = false;
    store::ResultsStore* store = sources_.store();
    statistics_->Start(std::move(copy_),
                       copyWithHistory_ && store != nullptr ? store->ReadAllHistory() : nullptr);
    copy_ = parcels::StatisticsRows();
}

void StatisticsWindow::ShowFigures() {
    const parcels::ListFigures& figures = statistics_->Figures();
    const bool history = figures.historyRead || sources_.store() == nullptr;
    // The tab in view first; each of the others on a turn of its own.
    undrawn_.clear();
    const int current = tabs_->currentIndex();
    undrawn_.push_back(current);
    for (int tab : {kFamilyTab, kDaysTab, kExceptionTab}) {
        if (tab != current && (tab == kFamilyTab || history)) undrawn_.push_back(tab);
    }
    if (current != kFamilyTab && !history) undrawn_.erase(undrawn_.begin());
    DrawNext();
}

void StatisticsWindow::DrawNext() {
    if (undrawn_.empty()) return;
    const int tab = undrawn_.front();
    undrawn_.erase(undrawn_.begin());
    DrawTab(tab);
    if (!undrawn_.empty()) {
        drawNext_->start();
        return;
    }
    const parcels::ListFigures& figures = statistics_->Figures();
    if (figures.historyFailed) {
        busyNote_->setText(QStringLiteral("读取查询历史出错，签收用时和异常比例不完整"));
    } else {
        busyNote_->hide();
    }
    emit figuresDrawn();
}

void StatisticsWindow::DrawTab(int tab) {
    const parcels::ListFigures& figures = statistics_->Figures();
    switch (tab) {
        case kFamilyTab:
            DrawFamilies(figures);
            break;
        case kDaysTab:
            DrawDays(figures);
            break;
        case kExceptionTab:
            DrawShares(figures);
            break;
        default:
            break;
    }
}

void StatisticsWindow::DrawFamilies(const parcels::ListFigures& figures) {
    familyRows_ = ListStatistics::Drawn(figures.families);
    familyChart_->removeAllSeries();
    for (QAbstractAxis* axis : familyChart_->axes()) {
        familyChart_->removeAxis(axis);
        delete axis;
    }
    auto* series = new QStackedBarSeries();
    const int drawn = static_cast<int>(familyRows_.size());
    QStringList categories;
    for (const parcels::CarrierFamilies& line : familyRows_) categories << CarrierTitle(line);
    for (StatusFamily family : engine::kStatusFamilies) {
        const size_t index = static_cast<size_t>(StatusFamilies::Index(family));
        auto* set = new QBarSet(FamilyTitle(family));
        set->setColor(FamilyColours()[index]);
        for (int bar = 0; bar < drawn; ++bar) {
            *set << familyRows_[static_cast<size_t>(bar)].counts[index];
        }
        connect(set, &QBarSet::clicked, this,
                [this, family](int bar) { FilterSegment(family, bar); });
        series->append(set);
    }
    familyChart_->addSeries(series);
    auto* carriers = new QBarCategoryAxis();
    carriers->append(categories);
    familyChart_->addAxis(carriers, Qt::AlignBottom);
    series->attachAxis(carriers);
    auto* counts = new QValueAxis();
    counts->setLabelFormat(QStringLiteral("%d"));
    // Whole parcels: ticks on whole numbers (1, 2, 5, 10, 20, … apart), at
    // most about eight of them, so no two ticks read the same.
    int tallest = 1;
    for (const parcels::CarrierFamilies& line : familyRows_) {
        tallest = std::max(tallest, line.Total());
    }
    int step = 1;
    for (int scale = 1; tallest / step > 8; scale *= 10) {
        for (int factor : {1, 2, 5}) {
            step = factor * scale;
            if (tallest / step <= 8) break;
        }
    }
    counts->setRange(0, (tallest + step - 1) / step * step);
    counts->setTickType(QValueAxis::TicksDynamic);
    counts->setTickAnchor(0);
    counts->setTickInterval(step);
    familyChart_->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);

    QStringList titles{QStringLiteral("快递公司")};
    for (StatusFamily family : engine::kStatusFamilies) titles << FamilyTitle(family);
    titles << QStringLiteral("合计");
    std::vector<QStringList> rows;
    for (const parcels::CarrierFamilies& line : figures.families) {
        QStringList row{CarrierTitle(line)};
        for (int count : line.counts) row << QString::number(count);
        row << QString::number(line.Total());
        rows.push_back(row);
    }
    FillTable(*tables_[kFamilyTab], titles, rows);
}

bool StatisticsWindow::ClearHistoryTab(int tab) {
    const bool storeOn = sources_.store() != nullptr;
    stacks_[static_cast<size_t>(tab)]->setCurrentIndex(storeOn ? 0 : 1);
    QChart* chart = tab == kDaysTab ? daysChart_ : exceptionChart_;
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    if (!storeOn) FillTable(*tables_[static_cast<size_t>(tab)], {}, {});
    return storeOn;
}

void StatisticsWindow::DrawDays(const parcels::ListFigures& figures) {
    if (!ClearHistoryTab(kDaysTab)) return;
    const std::vector<parcels::CarrierHistory>& carriers = figures.history;
    const std::vector<parcels::CarrierHistory> drawn = ListStatistics::Drawn(carriers);
    auto* boxes = new QBoxPlotSeries();
    boxes->setName(QStringLiteral("签收用时（天）"));
    QStringList categories;
    for (const parcels::CarrierHistory& line : drawn) {
        const parcels::Quartiles q = parcels::QuartilesOf(line.days);
        categories << CarrierTitle(line);
        boxes->append(new QBoxSet(q.minimum, q.lower, q.median, q.upper, q.maximum,
                                  CarrierTitle(line)));
    }
    std::vector<QStringList> dayRows;
    for (const parcels::CarrierHistory& line : carriers) {
        const parcels::Quartiles q = parcels::QuartilesOf(line.days);
        dayRows.push_back({CarrierTitle(line), QString::number(line.days.size()),
                           Number(q.minimum), Number(q.lower), Number(q.median), Number(q.upper),
                           Number(q.maximum)});
    }
    daysChart_->addSeries(boxes);
    auto* dayCarriers = new QBarCategoryAxis();
    dayCarriers->append(categories);
    daysChart_->addAxis(dayCarriers, Qt::AlignBottom);
    boxes->attachAxis(dayCarriers);
    auto* days = new QValueAxis();
    days->setTitleText(QStringLiteral("天"));
    daysChart_->addAxis(days, Qt::AlignLeft);
    boxes->attachAxis(days);
    FillTable(*tables_[kDaysTab],
              {QStringLiteral("快递公司"), QStringLiteral("已签收件数"), QStringLiteral("最短"),
               QStringLiteral("下四分位"), QStringLiteral("中位数"), QStringLiteral("上四分位"),
               QStringLiteral("最长")},
              dayRows);
}

void StatisticsWindow::DrawShares(const parcels::ListFigures& figures) {
    if (!ClearHistoryTab(kExceptionTab)) return;
    const std::vector<parcels::CarrierHistory>& carriers = figures.history;
    const std::vector<parcels::CarrierHistory> drawn = ListStatistics::Drawn(carriers);
    QStringList categories;
    for (const parcels::CarrierHistory& line : drawn) categories << CarrierTitle(line);
    auto* shares = new QBarSeries();
    auto* share = new QBarSet(QStringLiteral("经历异常的比例（%）"));
    share->setColor(
        FamilyColours()[static_cast<size_t>(StatusFamilies::Index(StatusFamily::Exception))]);
    const auto percentOf = [](const parcels::CarrierHistory& line) {
        return line.withHistory == 0 ? 0.0 : 100.0 * line.throughException / line.withHistory;
    };
    for (const parcels::CarrierHistory& line : drawn) *share << percentOf(line);
    std::vector<QStringList> shareRows;
    for (const parcels::CarrierHistory& line : carriers) {
        shareRows.push_back({CarrierTitle(line), QString::number(line.withHistory),
                             QString::number(line.throughException), Number(percentOf(line))});
    }
    shares->append(share);
    exceptionChart_->addSeries(shares);
    auto* shareCarriers = new QBarCategoryAxis();
    shareCarriers->append(categories);
    exceptionChart_->addAxis(shareCarriers, Qt::AlignBottom);
    shares->attachAxis(shareCarriers);
    auto* percentAxis = new QValueAxis();
    percentAxis->setRange(0, 100);
    percentAxis->setTitleText(QStringLiteral("%"));
    exceptionChart_->addAxis(percentAxis, Qt::AlignLeft);
    shares->attachAxis(percentAxis);
    FillTable(*tables_[kExceptionTab],
              {QStringLiteral("快递公司"), QStringLiteral("有记录件数"),
               QStringLiteral("经历异常件数"), QStringLiteral("比例（%）")},
              shareRows);
}

void StatisticsWindow::FilterSegment(StatusFamily family, int bar) {
    if (bar < 0 || bar >= static_cast<int>(familyRows_.size())) return;
    // 其他 stands for many carriers: its segment shows the family over
    // every carrier, the small ones among them.
    const parcels::CarrierFamilies& line = familyRows_[static_cast<size_t>(bar)];
    sources_.showFamily(
        family, line.group == CarrierGroup::Others ? std::string() : line.carrier);
}

QString StatisticsWindow::TableText(int tab) const {
    const QTableWidget& table = *tables_[static_cast<size_t>(tab)];
    QStringList lines;
    QStringList titles;
    for (int c = 0; c < table.columnCount(); ++c) {
        const QTableWidgetItem* item = table.horizontalHeaderItem(c);
        titles << (item != nullptr ? item->text() : QString());
    }
    lines << titles.join(QChar(u'\t'));
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            cells << (item != nullptr ? item->text() : QString());
        }
        lines << cells.join(QChar(u'\t'));
    }
    return lines.join(QChar(u'\n'));
}

bool StatisticsWindow::SaveChartPng(int tab, const QString& path) {
    QWidget* shown = stacks_[static_cast<size_t>(tab)]->currentWidget();
    QPixmap picture = shown->grab();
    return picture.save(path, "PNG");
}

void StatisticsWindow::AskAndSavePng(int tab) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("导出图片"),
                                     QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                         .filePath(tabs_->tabText(tab) + QStringLiteral(".png")),
                                     QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty()) return;
    SaveChartPng(tab, path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                          ? path
                          : path + QStringLiteral(".png"));
}

}  // namespace quillo::ui
