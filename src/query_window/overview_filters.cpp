#include "query_window/overview_filters.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/waybill_columns.h"
#include "query_window/query_window.h"
#include "query_window/results_memory.h"
#include "query_window/stalled_parcels.h"
#include "query_window/statistics_window.h"
#include "query_window/status_line.h"
#include "text/gbk_text.h"
#include "toolkit/choice_button.h"
#include "toolkit/qt_text.h"
#include "toolkit/row_order.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

using engine::kColumnCarrier;
using engine::kColumnLastTime;
using engine::kColumnStatus;

constexpr int kCarrierRefreshMilliseconds = 300;
// The carrier count reads rows in blocks for at most this long per turn.
constexpr int kCarrierCountBlockRows = 16384;
constexpr qint64 kCarrierCountSliceMilliseconds = 4;

}  // namespace

OverviewFilters::OverviewFilters(QueryWindow& window) : QObject(&window), window_(window) {
    // The window puts them on its filter row.
    carrierBox_ = new QComboBox(window.FilterGroup());
    carrierBox_->setObjectName(QStringLiteral("组合框_快递公司"));
    carrierBox_->setAccessibleName(QStringLiteral("按快递公司筛选"));
    carrierBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    carrierBox_->addItem(QStringLiteral("全部快递"), QByteArray());
    problemButton_ = new QPushButton(QStringLiteral("问题件"), window.FilterGroup());
    problemButton_->setObjectName(QStringLiteral("按钮_问题件"));
    problemButton_->setAccessibleName(QStringLiteral("问题件"));
    problemButton_->setAccessibleDescription(
        QStringLiteral("显示异常、查询失败和停滞的运单，最久没有新扫描的在前"));
    problemButton_->setCheckable(true);
    statisticsButton_ = new QPushButton(QStringLiteral("统计"), window.FilterGroup());
    statisticsButton_->setObjectName(QStringLiteral("按钮_统计"));
    statisticsButton_->setAccessibleName(QStringLiteral("统计"));
    statisticsButton_->setAccessibleDescription(
        QStringLiteral("打开统计窗口：各快递公司的状态分布"));
    connect(statisticsButton_, &QPushButton::clicked, this, &OverviewFilters::ShowStatistics);

    connect(carrierBox_, &QComboBox::activated, this, [this](int index) {
        SetCarrier(carrierBox_->itemData(index).toByteArray().toStdString());
    });
    connect(problemButton_, &QPushButton::clicked, this, [this] {
        problemButton_->setChecked(problems_);  // ShowProblems decides
        ShowProblems();
    });
    connect(window.Status(), &StatusLine::familyClicked, this, &OverviewFilters::ShowFamily);

    // The specified filters, through the same path so that the carrier
    // combines with them.
    const auto filterOn = [this](QAbstractButton* button, StatusFilter::RowTest test) {
        toolkit::OnChosen(button, this, [this, test] { Apply(test); });
    };
    const engine::TrackStatusTexts& status = engine::TrackStatus();
    filterOn(window.ShowSignedRadio(), StatusFilter::StatusEquals(status.signedFor));
    filterOn(window.ShowDeliveringRadio(), StatusFilter::StatusEquals(status.outForDelivery));
    filterOn(window.ShowInTransitRadio(), StatusFilter::StatusEquals(status.inTransit));
    filterOn(window.ShowFailedRadio(), StatusFilter::StatusEquals(status.queryFailed));
    connect(window.KeywordButton(), &QPushButton::clicked, this, [this] {
        Apply(StatusFilter::LastRecordContains(toolkit::LineEditText(*window_.KeywordBox())));
    });
    toolkit::OnChosen(window.ShowAllRadio(), this, [this] { ShowAll(); });

    toolkit::WaybillTableModel& model = window.MainList()->Model();
    connect(&model, &QAbstractItemModel::rowsInserted, this, &OverviewFilters::ScheduleCarriers);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &OverviewFilters::ScheduleCarriers);
    connect(&model, &QAbstractItemModel::modelReset, this, &OverviewFilters::ScheduleCarriers);
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (topLeft.column() <= kColumnCarrier && bottomRight.column() >= kColumnCarrier) {
                    ScheduleCarriers();
                }
            });
}

StatusFilter::RowTest OverviewFilters::FamilyIs(engine::StatusFamily family) {
    return [family](FilterLists& lists, int row) {
        return engine::StatusFamilies::Of(lists.MainCell(row, kColumnStatus)) == family;
    };
}

StatusFilter::RowTest OverviewFilters::CarrierIs(std::string carrier) {
    return [carrier = std::move(carrier)](FilterLists& lists, int row) {
        return lists.MainCell(row, kColumnCarrier) == carrier;
    };
}

StatusFilter::RowTest OverviewFilters::NeedsPerson(std::int64_t now, int stalledHours) {
    // Stalled: not signed for, not failed, and the latest scan before this
    // moment. Comparing time keys, not converted times, keeps a list of
    // 100 000 rows quick.
    const std::time_t since =
        static_cast<std::time_t>(now - static_cast<std::int64_t>(stalledHours) * 3600);
    std::tm local{};
    localtime_r(&since, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::int64_t stalledBefore = toolkit::TimeSortKey(text).value_or(0);
    return [stalledBefore](FilterLists& lists, int row) {
        const std::string status = lists.MainCell(row, kColumnStatus);
        const engine::StatusFamily family = engine::StatusFamilies::Of(status);
        if (engine::StatusFamilies::NeedsPerson(family)) return true;
        if (family == engine::StatusFamily::Signed) return false;
        const auto scanned = toolkit::TimeSortKey(lists.MainCell(row, kColumnLastTime));
        return scanned && *scanned < stalledBefore;
    };
}

StatusFilter::RowKey OverviewFilters::LatestScanFirst() {
    return [](FilterLists& lists, int row) {
        return toolkit::TimeSortKey(lists.MainCell(row, kColumnLastTime))
            .value_or(std::numeric_limits<std::int64_t>::max());
    };
}

void OverviewFilters::Apply(StatusFilter::RowTest test, StatusFilter::RowKey key) {
    family_.reset();
    problems_ = false;
    ApplyView(std::move(test), std::move(key));
}

void OverviewFilters::ApplyView(StatusFilter::RowTest test, StatusFilter::RowKey key) {
    test_ = std::move(test);
    key_ = std::move(key);
    if (family_ || problems_) UncheckRadios();
    window_.Status()->MarkFamily(family_);
    problemButton_->setChecked(problems_);
    Refresh();
}

void OverviewFilters::ShowFamily(engine::StatusFamily family) {
    if (family_ == family) {
        window_.ShowAllRadio()->click();
        return;
    }
    family_ = family;
    problems_ = false;
    ApplyView(FamilyIs(family));
}

void OverviewFilters::ShowProblems() {
    if (problems_) {
        window_.ShowAllRadio()->click();
        return;
    }
    family_.reset();
    problems_ = true;
    ResultsMemory* results = window_.Results();
    const std::int64_t now = results->Now();
    const int hours = results->StalledHours();
    ApplyView(NeedsPerson(now, hours), LatestScanFirst());
}

void OverviewFilters::ShowFamilyOfCarrier(engine::StatusFamily family, const std::string& carrier) {
    carrier_ = carrier;
    RefreshCarriers();
    family_ = family;
    problems_ = false;
    ApplyView(FamilyIs(family));
}

void OverviewFilters::ShowStatistics() {
    if (statistics_ == nullptr) statistics_ = new StatisticsWindow(window_);
    statistics_->Refresh();
    statistics_->show();
    statistics_->raise();
    statistics_->activateWindow();
}

void OverviewFilters::ShowAll() {
    window_.ShowAllRadio()->setChecked(true);
    Apply({});
}

void OverviewFilters::SetCarrier(const std::string& carrier) {
    carrier_ = carrier;
    const int index = carrierBox_->findData(QByteArray::fromStdString(carrier));
    if (index >= 0) carrierBox_->setCurrentIndex(index);
    Refresh();
}

void OverviewFilters::Refresh() {
    toolkit::WaybillListView& main = *window_.MainList();
    toolkit::WaybillListView& filtered = *window_.FilteredList();
    if (!test_ && carrier_.empty()) {
        StatusFilter::ShowWholeTable(main, filtered);
        window_.Status()->SetShownRows(std::nullopt);
        return;
    }
    StatusFilter::RowTest test = test_;
    if (!carrier_.empty()) {
        StatusFilter::RowTest carrierTest = CarrierIs(carrier_);
        test =
            test
                ? StatusFilter::RowTest([status = test_, carrierTest](FilterLists& lists, int row) {
                      return carrierTest(lists, row) && status(lists, row);
                  })
                : carrierTest;
    }
    if (key_) {
        StatusFilter::FillFilteredList(main, filtered, test, key_);
    } else {
        StatusFilter::FillFilteredList(main, filtered, test);
    }
    window_.Status()->SetShownRows(filtered.Model().RowCount());
}

void OverviewFilters::UncheckRadios() {
    for (QRadioButton* radio : window_.FilterGroup()->findChildren<QRadioButton*>()) {
        if (!radio->isChecked()) continue;
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

void OverviewFilters::ScheduleCarriers() {
    if (counting_) {
        countOutdated_ = true;
        return;
    }
    if (carriersScheduled_) return;
    carriersScheduled_ = true;
    QTimer::singleShot(kCarrierRefreshMilliseconds, this, [this] {
        carriersScheduled_ = false;
        StartCarrierCount();
    });
}

void OverviewFilters::StartCarrierCount() {
    counting_ = true;
    countOutdated_ = false;
    countedRows_ = 0;
    carrierCounts_.clear();
    ContinueCarrierCount();
}

void OverviewFilters::ContinueCarrierCount() {
    if (!counting_) return;  // a full count came in between
    const int rows = window_.MainList()->Model().RowCount();
    QElapsedTimer slice;
    slice.start();
    while (countedRows_ < rows && !slice.hasExpired(kCarrierCountSliceMilliseconds)) {
        const int end = std::min(rows, countedRows_ + kCarrierCountBlockRows);
        CountCarriers(countedRows_, end, carrierCounts_);
        countedRows_ = end;
    }
    if (countedRows_ < rows) {
        QTimer::singleShot(0, this, [this] { ContinueCarrierCount(); });
        return;
    }
    counting_ = false;
    if (countOutdated_) {
        ScheduleCarriers();
        return;
    }
    ShowCarrierCounts(carrierCounts_);
    carrierCounts_.clear();
}

void OverviewFilters::CountCarriers(int first, int end,
                                    std::unordered_map<std::string, int>& counts) const {
    const toolkit::WaybillTableModel& model = window_.MainList()->Model();
    const std::string& failed = engine::TrackStatus().queryFailed;
    for (int row = first; row < end; ++row) {
        const std::string& carrier = model.Cell(row, kColumnCarrier);
        if (carrier.empty() || carrier == failed) continue;
        ++counts[carrier];
    }
}

void OverviewFilters::RefreshCarriers() {
    counting_ = false;  // this count is the newer one
    std::unordered_map<std::string, int> counts;
    CountCarriers(0, window_.MainList()->Model().RowCount(), counts);
    ShowCarrierCounts(counts);
}

void OverviewFilters::ShowCarrierCounts(const std::unordered_map<std::string, int>& found) {
    std::vector<std::pair<std::string_view, int>> sorted(found.begin(), found.end());
    // The chosen one stays offered.
    if (!carrier_.empty() && !found.contains(carrier_)) sorted.emplace_back(carrier_, 0);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    carrierBox_->blockSignals(true);
    carrierBox_->clear();
    carrierBox_->addItem(QStringLiteral("全部快递"), QByteArray());
    for (const auto& [carrier, count] : sorted) {
        carrierBox_->addItem(QStringLiteral("%1 (%2)").arg(toolkit::FromGbk(carrier)).arg(count),
                             QByteArray(carrier.data(), static_cast<qsizetype>(carrier.size())));
    }
    carrierBox_->setCurrentIndex(
        std::max(0, carrierBox_->findData(QByteArray::fromStdString(carrier_))));
    carrierBox_->blockSignals(false);
}

}  // namespace quillo::ui
