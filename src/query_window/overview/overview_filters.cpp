#include "query_window/overview/overview_filters.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "engine/waybill_columns.h"
#include "parcels/exception_digest.h"
#include "parcels/parcel_rows.h"
#include "parcels/row_rules.h"
#include "query_window/overview/status_line.h"
#include "query_window/settings/extra_switches.h"
#include "text/scan_time.h"
#include "toolkit/choice_button.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

using engine::kColumnCarrier;
using engine::kColumnLastContent;
using engine::kColumnLastTime;
using engine::kColumnStatus;

constexpr int kCarrierRefreshMilliseconds = 300;
// The carrier count reads rows in blocks for at most this long per turn.
constexpr int kCarrierCountBlockRows = 16384;
constexpr qint64 kCarrierCountSliceMilliseconds = 4;

// The facts of a row of the snapshot path, which reads cells by value.
struct CopiedFacts {
    std::string carrier, lastTime, lastContent, status;
    parcels::RowFacts Facts(std::uint8_t marks) const {
        return parcels::RowFacts{carrier, lastTime, lastContent, status, marks};
    }
};

CopiedFacts CopyFacts(FilterLists& lists, int row) {
    return CopiedFacts{lists.MainCell(row, kColumnCarrier), lists.MainCell(row, kColumnLastTime),
                       lists.MainCell(row, kColumnLastContent),
                       lists.MainCell(row, kColumnStatus)};
}

}  // namespace

OverviewFilters::OverviewFilters(QObject* parent, OverviewControls controls)
    : QObject(parent),
      controls_(std::move(controls)),
      rows_(controls_.mainList->Model().Rows()) {
    // The window puts them on its status row.
    carrierBox_ = new QComboBox(controls_.filterGroup);
    carrierBox_->setObjectName(QStringLiteral("组合框_快递公司"));
    carrierBox_->setAccessibleName(QStringLiteral("按快递公司筛选"));
    carrierBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    carrierBox_->addItem(QStringLiteral("全部快递"), QByteArray());
    problemButton_ = new QPushButton(QStringLiteral("问题件"), controls_.filterGroup);
    problemButton_->setObjectName(QStringLiteral("按钮_问题件"));
    problemButton_->setAccessibleName(QStringLiteral("问题件"));
    problemButton_->setAccessibleDescription(
        QStringLiteral("显示问题件（揽收、更新、派签、驿站超时，异常，退回）和查询失败的运单，"
                       "最久没有新扫描的在前；右键按类别查看"));
    problemButton_->setCheckable(true);
    // A right-click offers each kind of problem with its count.
    problemButton_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(problemButton_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (problemKinds_.empty()) return;
        ProblemKindMenu()->popup(problemButton_->mapToGlobal(at));
    });
    changesButton_ = new QPushButton(QStringLiteral("本次有变化"), controls_.filterGroup);
    changesButton_->setObjectName(QStringLiteral("按钮_本次有变化"));
    changesButton_->setAccessibleName(QStringLiteral("本次有变化"));
    changesButton_->setAccessibleDescription(
        QStringLiteral("显示上一次查询中状态有变化的运单"));
    changesButton_->setCheckable(true);
    statisticsButton_ = new QPushButton(QStringLiteral("统计"), controls_.filterGroup);
    statisticsButton_->setObjectName(QStringLiteral("按钮_统计"));
    statisticsButton_->setAccessibleName(QStringLiteral("统计"));
    statisticsButton_->setAccessibleDescription(
        QStringLiteral("打开统计窗口：各快递公司的状态分布"));
    connect(statisticsButton_, &QPushButton::clicked, this, &OverviewFilters::ShowStatistics);

    liveSwitch_ = controls_.settings->AddSwitch(
        SettingsSection::Interface, QStringLiteral("筛选结果实时更新（保留备注和颜色）"),
        kLiveFiltersKey, false);
    // The caption is longer than the panel is wide: it breaks before the
    // bracket rather than widening the panel past its edge.
    liveSwitch_->setAccessibleName(liveSwitch_->text());
    liveSwitch_->setText(QStringLiteral("筛选结果实时更新\n（保留备注和颜色）"));
    connect(liveSwitch_, &QCheckBox::toggled, this, [this] {
        // A specified filter on screen follows the switch at once.
        if (view_ == View::Snapshot || view_ == View::LiveSpecified) ReapplySpecified();
    });

    connect(carrierBox_, &QComboBox::activated, this, [this](int index) {
        SetCarrier(carrierBox_->itemData(index).toByteArray().toStdString());
    });
    // Ticked or unticked however it comes (mouse, keyboard, a screen
    // reader's toggle): the view follows; ticks set by the view itself
    // change nothing.
    connect(problemButton_, &QPushButton::toggled, this, [this](bool on) {
        if (on == (view_ == View::Problems)) return;
        if (on) {
            ShowProblems();
        } else {
            ShowAll();
        }
    });
    connect(changesButton_, &QPushButton::toggled, this, [this](bool on) {
        if (on == (view_ == View::Changes)) return;
        if (on) {
            ShowChanges();
        } else {
            ShowAll();
        }
    });
    connect(controls_.status, &StatusLine::familyToggled, this,
            [this](engine::StatusFamily family, bool on) {
                const bool shown = view_ == View::Family && family_ == family;
                if (on == shown) return;
                if (on) {
                    ShowFamily(family);
                } else {
                    ShowAll();
                }
            });

    // The specified filters, through the same path so that the carrier
    // combines with them.
    const engine::TrackStatusTexts& status = engine::TrackStatus();
    const auto statusIs = [this](QAbstractButton* button, const std::string& text) {
        toolkit::OnChosen(button, this, [this, text] {
            Apply(StatusFilter::StatusEquals(text), {},
                  [text](const parcels::ParcelRows& rows, int row) {
                      return rows.RawCell(row, kColumnStatus) == text;
                  });
        });
    };
    statusIs(controls_.showSigned, status.signedFor);
    statusIs(controls_.showDelivering, status.outForDelivery);
    statusIs(controls_.showInTransit, status.inTransit);
    // 查询失败 includes an older result kept after a failed query (such rows
    // exist only with "保存查询结果" on).
    toolkit::OnChosen(controls_.showFailed, this, [this] {
        Apply(
            [](FilterLists& lists, int row) {
                const CopiedFacts facts = CopyFacts(lists, row);
                return parcels::CountsAsFailed(facts.Facts(lists.MainMarks(row)));
            },
            {},
            [](const parcels::ParcelRows& rows, int row) {
                return parcels::CountsAsFailed(rows.Facts(row));
            });
    });
    connect(controls_.keywordButton, &QPushButton::clicked, this, [this] {
        const std::string keyword = toolkit::LineEditText(*controls_.keywordBox);
        Apply(StatusFilter::LastRecordContains(keyword), {},
              [keyword](const parcels::ParcelRows& rows, int row) {
                  return parcels::LastRecordContains(rows.Facts(row), keyword);
              });
    });
    toolkit::OnChosen(controls_.showAll, this, [this] { ShowAll(); });
    // "显示停滞件" (the results memory's radio): stalled rows, oldest latest scan first.
    toolkit::OnChosen(controls_.showStalled, this, [this] {
        const parcels::StalledRule stalled = controls_.stalledRule();
        Apply(
            [stalled](FilterLists& lists, int row) {
                const CopiedFacts facts = CopyFacts(lists, row);
                return stalled.Applies(facts.Facts(lists.MainMarks(row)));
            },
            [](FilterLists& lists, int row) {
                return text::ScanTimeKey(lists.MainCell(row, kColumnLastTime)).value_or(0);
            },
            [stalled](const parcels::ParcelRows& rows, int row) {
                return stalled.Applies(rows.Facts(row));
            });
    });

    toolkit::WaybillTableModel& model = controls_.mainList->Model();
    connect(&model, &QAbstractItemModel::rowsInserted, this, &OverviewFilters::ScheduleCarriers);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &OverviewFilters::ScheduleCarriers);
    connect(&model, &QAbstractItemModel::modelReset, this, &OverviewFilters::ScheduleCarriers);
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (topLeft.column() <= kColumnCarrier && bottomRight.column() >= kColumnCarrier) {
                    ScheduleCarriers();
                }
            });
    // A live view's count follows the rows a run brings in or takes out.
    QAbstractItemModel* shown = controls_.mainList->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(shown, signal, this, &OverviewFilters::UpdateShownRows);
    }
    connect(shown, &QAbstractItemModel::modelReset, this, &OverviewFilters::UpdateShownRows);
    connect(shown, &QAbstractItemModel::layoutChanged, this, &OverviewFilters::UpdateShownRows);
}

bool OverviewFilters::LiveSpecifiedFilters() const { return liveSwitch_->isChecked(); }

StatusFilter::RowTest OverviewFilters::FamilyIs(engine::StatusFamily family) {
    return [family](FilterLists& lists, int row) {
        const CopiedFacts facts = CopyFacts(lists, row);
        return parcels::FamilyOf(facts.Facts(lists.MainMarks(row))) == family;
    };
}

StatusFilter::RowTest OverviewFilters::CarrierIs(std::string carrier) {
    return [carrier = std::move(carrier)](FilterLists& lists, int row) {
        return lists.MainCell(row, kColumnCarrier) == carrier;
    };
}

StatusFilter::RowTest OverviewFilters::NeedsPerson(std::int64_t now, int stalledHours) {
    const parcels::StalledRule stalled(now, stalledHours);
    return [stalled](FilterLists& lists, int row) {
        const CopiedFacts facts = CopyFacts(lists, row);
        return parcels::IsProblem(facts.Facts(lists.MainMarks(row)), stalled);
    };
}

StatusFilter::RowKey OverviewFilters::LatestScanFirst() {
    return [](FilterLists& lists, int row) {
        return text::ScanTimeKey(lists.MainCell(row, kColumnLastTime))
            .value_or(std::numeric_limits<std::int64_t>::max());
    };
}

void OverviewFilters::ReapplySpecified() {
    Apply(specifiedTest_, specifiedKey_, specifiedLive_);
}

void OverviewFilters::Apply(StatusFilter::RowTest test, StatusFilter::RowKey key, LiveTest live) {
    specifiedTest_ = test;
    specifiedKey_ = key;
    specifiedLive_ = live;
    family_.reset();
    if (live && LiveSpecifiedFilters()) {
        test_ = {};
        key_ = {};
        SetView(View::LiveSpecified, std::move(live), static_cast<bool>(key));
        return;
    }
    test_ = std::move(test);
    key_ = std::move(key);
    SetView(test_ ? View::Snapshot : View::All);
}

void OverviewFilters::SetView(View view, LiveTest live, bool oldestScanFirst) {
    view_ = view;
    live_ = std::move(live);
    oldestScanFirst_ = oldestScanFirst;
    if (view_ == View::Family || view_ == View::Problems || view_ == View::Changes) {
        UncheckRadios();
    }
    MarkButtons();
    Refresh();
}

void OverviewFilters::MarkButtons() {
    controls_.status->MarkFamily(view_ == View::Family ? family_ : std::nullopt);
    problemButton_->setChecked(view_ == View::Problems);
    changesButton_->setChecked(view_ == View::Changes);
}

void OverviewFilters::ShowFamily(engine::StatusFamily family) {
    if (view_ == View::Family && family_ == family) {
        controls_.showAll->click();
        return;
    }
    family_ = family;
    SetView(View::Family, [family](const parcels::ParcelRows& rows, int row) {
        return rows.Family(row) == family;
    });
}

void OverviewFilters::ShowProblems() {
    if (view_ == View::Problems) {
        controls_.showAll->click();
        return;
    }
    family_.reset();
    if (controls_.problemTest) {
        SetView(View::Problems, controls_.problemTest, true);
        return;
    }
    const parcels::StalledRule stalled = controls_.stalledRule();
    SetView(
        View::Problems,
        [stalled](const parcels::ParcelRows& rows, int row) {
            return parcels::IsProblem(rows.Facts(row), stalled);
        },
        true);
}

void OverviewFilters::ShowProblemsWhere(LiveTest test) {
    family_.reset();
    SetView(View::Problems, std::move(test), true);
}

QStringList OverviewFilters::ProblemKindCounts() const {
    QStringList counts;
    for (const ProblemKind& kind : problemKinds_) {
        counts << kind.name + QLatin1Char(' ') + QString::number(parcels::CountRows(rows_, kind.test));
    }
    return counts;
}

QMenu* OverviewFilters::ProblemKindMenu() {
    if (problemKindMenu_ == nullptr) {
        problemKindMenu_ = new QMenu(problemButton_);
        problemKindMenu_->setObjectName(QStringLiteral("菜单_问题件类别"));
        connect(problemKindMenu_, &QMenu::aboutToShow, this, [this] {
            problemKindMenu_->clear();
            const QStringList counts = ProblemKindCounts();
            for (std::size_t i = 0; i < problemKinds_.size(); ++i) {
                QAction* action = problemKindMenu_->addAction(counts[static_cast<int>(i)]);
                connect(action, &QAction::triggered, this,
                        [this, i] { ShowProblemsWhere(problemKinds_[i].test); });
            }
        });
    }
    return problemKindMenu_;
}

void OverviewFilters::ShowChanges() {
    if (view_ == View::Changes) {
        controls_.showAll->click();
        return;
    }
    family_.reset();
    SetView(View::Changes, [](const parcels::ParcelRows& rows, int row) {
        return rows.ChangedInLastRun(row);
    });
}

void OverviewFilters::ShowFamilyOfCarrier(engine::StatusFamily family, const std::string& carrier) {
    carrier_ = carrier;
    RefreshCarriers();
    family_ = family;
    SetView(View::Family, [family](const parcels::ParcelRows& rows, int row) {
        return rows.Family(row) == family;
    });
}

void OverviewFilters::ShowStatistics() {
    if (showStatistics_) statistics_ = showStatistics_();
}

void OverviewFilters::ShowAll() {
    controls_.showAll->setChecked(true);
    Apply({});
}

void OverviewFilters::SetCarrier(const std::string& carrier) {
    carrier_ = carrier;
    const int index = carrierBox_->findData(QByteArray::fromStdString(carrier));
    if (index >= 0) carrierBox_->setCurrentIndex(index);
    Refresh();
}

void OverviewFilters::Refresh() {
    toolkit::WaybillListView& main = *controls_.mainList;
    toolkit::WaybillListView& filtered = *controls_.filteredList;
    if (view_ != View::Snapshot) {
        LiveTest test = live_;
        if (!carrier_.empty()) {
            const auto carrierIs = [carrier = carrier_](const parcels::ParcelRows& rows, int row) {
                return rows.RawCell(row, kColumnCarrier) == carrier;
            };
            test = test ? LiveTest([status = test, carrierIs](const parcels::ParcelRows& rows,
                                                              int row) {
                return carrierIs(rows, row) && status(rows, row);
            })
                        : LiveTest(carrierIs);
        }
        StatusFilter::ShowWholeTable(main, filtered);
        ShowLive(std::move(test));
        return;
    }
    ShowLive({});
    StatusFilter::RowTest test = test_;
    if (!carrier_.empty()) {
        StatusFilter::RowTest carrierTest = CarrierIs(carrier_);
        test = StatusFilter::RowTest([status = test_, carrierTest](FilterLists& lists, int row) {
            return carrierTest(lists, row) && status(lists, row);
        });
    }
    if (key_) {
        StatusFilter::FillFilteredList(main, filtered, test, key_);
    } else {
        StatusFilter::FillFilteredList(main, filtered, test);
    }
    controls_.status->SetShownRows(filtered.Model().RowCount());
}

void OverviewFilters::ShowLive(LiveTest test) {
    toolkit::WaybillListView& main = *controls_.mainList;
    const bool filtering = static_cast<bool>(test);
    if (filtering) {
        main.ShowOnly([rows = &rows_, test = std::move(test)](int row) { return test(*rows, row); });
    } else {
        main.ShowOnly({});
    }
    // 问题件 puts the oldest latest scan first (rows without one last); the
    // order is a snapshot, as a sort by a column title is.
    if (filtering && oldestScanFirst_) {
        const int count = rows_.Count();
        std::vector<std::int64_t> keys(static_cast<size_t>(count));
        for (int row = 0; row < count; ++row) {
            keys[static_cast<size_t>(row)] = text::ScanTimeKey(rows_.RawCell(row, kColumnLastTime))
                                                 .value_or(std::numeric_limits<std::int64_t>::max());
        }
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
            return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
        });
        std::vector<int> ranks(static_cast<size_t>(count));
        for (int place = 0; place < count; ++place) {
            ranks[static_cast<size_t>(order[static_cast<size_t>(place)])] = place;
        }
        main.SortByRanks(kColumnLastTime, std::move(ranks));
        sortedByUs_ = true;
    } else if (sortedByUs_) {
        sortedByUs_ = false;
        main.SortBy(-1, std::nullopt);
    }
    UpdateShownRows();
}

void OverviewFilters::UpdateShownRows() {
    if (view_ == View::Snapshot) return;
    toolkit::WaybillListView& main = *controls_.mainList;
    controls_.status->SetShownRows(main.ShowsPart() ? std::optional<int>(main.ShownRowCount())
                                                    : std::nullopt);
}

void OverviewFilters::UncheckRadios() {
    for (QRadioButton* radio : controls_.filterGroup->findChildren<QRadioButton*>()) {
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
    const int rows = rows_.Count();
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
    for (int row = first; row < end; ++row) {
        const std::string_view carrier = parcels::CountedCarrier(rows_.Facts(row));
        if (carrier.empty()) continue;
        ++counts[std::string(carrier)];
    }
}

void OverviewFilters::RefreshCarriers() {
    counting_ = false;  // this count is the newer one
    std::unordered_map<std::string, int> counts;
    CountCarriers(0, rows_.Count(), counts);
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
