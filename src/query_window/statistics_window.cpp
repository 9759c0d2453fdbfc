#include "query_window/statistics_window.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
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
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "engine/waybill_columns.h"
#include "parcels/scan_time.h"
#include "query_window/overview_filters.h"
#include "query_window/query_window.h"
#include "query_window/results_memory.h"
#include "store/results_store.h"
#include "toolkit/qt_text.h"
#include "toolkit/row_order.h"
#include "toolkit/waybill_table_model.h"

namespace quillo::ui {
namespace {

using engine::StatusFamilies;
using engine::StatusFamily;

constexpr int kFamilyTab = 0;
constexpr int kDaysTab = 1;
constexpr int kExceptionTab = 2;
// Bars beyond these carriers would be too thin to read; the table lists all.
constexpr int kMostCarriersDrawn = 15;

// Family colours: signed blue, delivering red, in transit grey, exception
// orange, failed black, no scan yet sand, not queried light grey.
const std::array<QColor, engine::kStatusFamilyCount>& FamilyColours() {
    static const std::array<QColor, engine::kStatusFamilyCount> colours = {
        QColor(0x1f, 0x5f, 0xd0), QColor(0xd0, 0x30, 0x30), QColor(0x70, 0x70, 0x70),
        QColor(0xe0, 0x8a, 0x00), QColor(0x20, 0x20, 0x20), QColor(0xb0, 0x98, 0x60),
        QColor(0xc8, 0xc8, 0xc8),
    };
    return colours;
}

QString CarrierTitle(const std::string& carrier) {
    return carrier.empty() ? QStringLiteral("（无快递公司）") : toolkit::FromGbk(carrier);
}

QString FamilyTitle(StatusFamily family) { return toolkit::FromGbk(StatusFamilies::Name(family)); }

// Seconds of a scan time as a count of days from a fixed day, for differences.
std::optional<double> ScanDays(std::string_view text) {
    const auto seconds = parcels::ParseScanTime(text);
    if (!seconds) return std::nullopt;
    return static_cast<double>(*seconds) / 86400.0;
}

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

int CarrierFamilies::Total() const {
    int total = 0;
    for (int count : counts) total += count;
    return total;
}

std::vector<CarrierFamilies> CountCarrierFamilies(const toolkit::WaybillTableModel& model) {
    const std::string& failed = engine::TrackStatus().queryFailed;
    std::unordered_map<std::string_view, size_t> indexOf;
    std::vector<CarrierFamilies> rows;
    for (int row = 0; row < model.RowCount(); ++row) {
        std::string_view carrier = model.Cell(row, engine::kColumnCarrier);
        if (carrier == failed) carrier = {};
        const auto [it, added] = indexOf.try_emplace(carrier, rows.size());
        if (added) rows.push_back(CarrierFamilies{std::string(carrier), {}});
        const int family = StatusFamilies::Index(model.Rows().Family(row));
        ++rows[it->second].counts[static_cast<size_t>(family)];
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // The gathered rows last, the others by size.
        if (a.carrier.empty() != b.carrier.empty()) return b.carrier.empty();
        return a.Total() > b.Total();
    });
    return rows;
}

std::vector<CarrierHistory> CollectCarrierHistory(const toolkit::WaybillTableModel& model,
                                                  store::ResultsStore& store) {
    const std::string& failed = engine::TrackStatus().queryFailed;
    std::unordered_map<std::string, size_t> indexOf;
    std::vector<CarrierHistory> carriers;
    for (int row = 0; row < model.RowCount(); ++row) {
        const std::string& carrier = model.Cell(row, engine::kColumnCarrier);
        if (carrier.empty() || carrier == failed) continue;
        const std::vector<store::HistoryEntry> history =
            store.History(model.Cell(row, engine::kColumnWaybill));
        if (history.empty()) continue;
        const auto [it, added] = indexOf.try_emplace(carrier, carriers.size());
        if (added) carriers.push_back(CarrierHistory{carrier, {}, 0, 0});
        CarrierHistory& entry = carriers[it->second];
        ++entry.withHistory;
        bool exception = false;
        const store::HistoryEntry* signedEntry = nullptr;
        for (const store::HistoryEntry& change : history) {
            const StatusFamily family = StatusFamilies::Of(change.status);
            if (family == StatusFamily::Exception) exception = true;
            if (family == StatusFamily::Signed && signedEntry == nullptr) signedEntry = &change;
        }
        if (exception) ++entry.throughException;
        if (signedEntry != nullptr) {
            const auto first = ScanDays(model.Cell(row, engine::kColumnFirstTime));
            const auto signedAt = ScanDays(signedEntry->latestTime);
            if (first && signedAt && *signedAt >= *first) entry.days.push_back(*signedAt - *first);
        }
    }
    for (CarrierHistory& entry : carriers) std::sort(entry.days.begin(), entry.days.end());
    std::sort(carriers.begin(), carriers.end(),
              [](const auto& a, const auto& b) { return a.withHistory > b.withHistory; });
    return carriers;
}

Quartiles QuartilesOf(const std::vector<double>& sorted) {
    Quartiles q;
    if (sorted.empty()) return q;
    const auto at = [&sorted](double share) {
        const double place = share * static_cast<double>(sorted.size() - 1);
        const size_t below = static_cast<size_t>(std::floor(place));
        const size_t above = std::min(below + 1, sorted.size() - 1);
        return sorted[below] + (sorted[above] - sorted[below]) * (place - std::floor(place));
    };
    q.minimum = sorted.front();
    q.lower = at(0.25);
    q.median = at(0.5);
    q.upper = at(0.75);
    q.maximum = sorted.back();
    return q;
}

StatisticsWindow::StatisticsWindow(QueryWindow& window) : QDialog(&window), window_(window) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("统计"));
    setAccessibleName(QStringLiteral("统计"));
    setModal(false);
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("选择夹_统计"));
    layout->addWidget(tabs_);
    familyChart_ = new QChart();
    daysChart_ = new QChart();
    exceptionChart_ = new QChart();
    BuildTab(kFamilyTab, QStringLiteral("状态分布"), familyChart_);
    BuildTab(kDaysTab, QStringLiteral("签收用时"), daysChart_);
    BuildTab(kExceptionTab, QStringLiteral("异常比例"), exceptionChart_);
    // The history charts read every number's history: only when looked at.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab != kFamilyTab && historyStale_) DrawHistory();
    });
    connect(&window, &QueryWindow::runEnded, this, [this] {
        if (isVisible()) Refresh();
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

void StatisticsWindow::Refresh() {
    DrawFamilies();
    historyStale_ = true;
    if (tabs_->currentIndex() != kFamilyTab) DrawHistory();
}

void StatisticsWindow::DrawFamilies() {
    familyRows_ = CountCarrierFamilies(window_.MainList()->Model());
    familyChart_->removeAllSeries();
    for (QAbstractAxis* axis : familyChart_->axes()) {
        familyChart_->removeAxis(axis);
        delete axis;
    }
    auto* series = new QStackedBarSeries();
    const int drawn = std::min<int>(static_cast<int>(familyRows_.size()), kMostCarriersDrawn);
    QStringList categories;
    for (int bar = 0; bar < drawn; ++bar) {
        categories << CarrierTitle(familyRows_[static_cast<size_t>(bar)].carrier);
    }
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
    for (const CarrierFamilies& carrier : familyRows_) tallest = std::max(tallest, carrier.Total());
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
    for (const CarrierFamilies& carrier : familyRows_) {
        QStringList row{CarrierTitle(carrier.carrier)};
        for (int count : carrier.counts) row << QString::number(count);
        row << QString::number(carrier.Total());
        rows.push_back(row);
    }
    FillTable(*tables_[kFamilyTab], titles, rows);
}

void StatisticsWindow::DrawHistory() {
    historyStale_ = false;
    store::ResultsStore* store = window_.Results()->Store();
    for (int tab : {kDaysTab, kExceptionTab}) {
        stacks_[static_cast<size_t>(tab)]->setCurrentIndex(store == nullptr ? 1 : 0);
    }
    for (QChart* chart : {daysChart_, exceptionChart_}) {
        chart->removeAllSeries();
        for (QAbstractAxis* axis : chart->axes()) {
            chart->removeAxis(axis);
            delete axis;
        }
    }
    if (store == nullptr) {
        FillTable(*tables_[kDaysTab], {}, {});
        FillTable(*tables_[kExceptionTab], {}, {});
        return;
    }
    const std::vector<CarrierHistory> carriers =
        CollectCarrierHistory(window_.MainList()->Model(), *store);
    const int drawn = std::min<int>(static_cast<int>(carriers.size()), kMostCarriersDrawn);

    auto* boxes = new QBoxPlotSeries();
    boxes->setName(QStringLiteral("签收用时（天）"));
    QStringList categories;
    std::vector<QStringList> dayRows;
    for (int i = 0; i < static_cast<int>(carriers.size()); ++i) {
        const CarrierHistory& carrier = carriers[static_cast<size_t>(i)];
        const Quartiles q = QuartilesOf(carrier.days);
        if (i < drawn) {
            categories << CarrierTitle(carrier.carrier);
            auto* box = new QBoxSet(q.minimum, q.lower, q.median, q.upper, q.maximum,
                                    CarrierTitle(carrier.carrier));
            boxes->append(box);
        }
        dayRows.push_back({CarrierTitle(carrier.carrier), QString::number(carrier.days.size()),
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

    auto* shares = new QBarSeries();
    auto* share = new QBarSet(QStringLiteral("经历异常的比例（%）"));
    share->setColor(
        FamilyColours()[static_cast<size_t>(StatusFamilies::Index(StatusFamily::Exception))]);
    std::vector<QStringList> shareRows;
    for (int i = 0; i < static_cast<int>(carriers.size()); ++i) {
        const CarrierHistory& carrier = carriers[static_cast<size_t>(i)];
        const double percent =
            carrier.withHistory == 0 ? 0.0 : 100.0 * carrier.throughException / carrier.withHistory;
        if (i < drawn) *share << percent;
        shareRows.push_back({CarrierTitle(carrier.carrier), QString::number(carrier.withHistory),
                             QString::number(carrier.throughException), Number(percent)});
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
    window_.Overview()->ShowFamilyOfCarrier(family, familyRows_[static_cast<size_t>(bar)].carrier);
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
