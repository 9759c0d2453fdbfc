#include "parcels/list_statistics.h"

#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/waybill_columns.h"
#include "text/scan_time.h"

namespace quillo::parcels {
namespace {

using text::ScanTimeKey;
using engine::StatusFamilies;
using engine::StatusFamily;

// History rows read between two looks at the cancel flag.
constexpr unsigned kCancelCheckEvery = 4096;

bool Cancelled(const std::atomic<bool>* cancelled) {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

}  // namespace

std::uint32_t StatisticsRows::CarrierIndex(std::string_view carrier) {
    if (carrier.empty() || carrier == engine::TrackStatus().queryFailed) return 0;
    if (anyCarrier_ && carrier == lastCarrier_) return lastCarrierIndex_;
    auto found = carrierIndex_.find(carrier);
    if (found == carrierIndex_.end()) {
        carriers_.emplace_back(carrier);
        found = carrierIndex_.emplace(carriers_.back(), carriers_.size() - 1).first;
    }
    anyCarrier_ = true;
    lastCarrier_ = carriers_[found->second];
    lastCarrierIndex_ = found->second;
    return found->second;
}

StatusFamily StatisticsRows::FamilyOf(std::string_view status) {
    if (anyStatus_ && status == lastStatus_) return lastFamily_;
    auto found = families_.find(status);
    if (found == families_.end()) {
        found = families_.emplace(std::string(status), StatusFamilies::Of(status)).first;
    }
    anyStatus_ = true;
    lastStatus_ = found->first;  // a node's key stays where it is
    lastFamily_ = found->second;
    return lastFamily_;
}

void StatisticsRows::Add(std::string_view number, std::string_view carrier,
                         std::string_view firstTime, std::string_view status,
                         std::optional<StatusFamily> family) {
    Row& row = rows_.emplace_back();
    row.number.assign(number);
    row.carrier = CarrierIndex(carrier);
    row.family = family ? *family : FamilyOf(status);
    row.firstScan = ScanTimeKey(firstTime);
}

void StatisticsRows::AddRows(const ParcelRows& rows, int first, int end, bool withNumbers) {
    first = std::max(first, 0);
    end = std::min(end, rows.Count());
    static const std::string kNoNumber;
    for (int row = first; row < end; ++row) {
        Add(withNumbers ? rows.RawCell(row, engine::kColumnWaybill) : kNoNumber,
            rows.RawCell(row, engine::kColumnCarrier), rows.RawCell(row, engine::kColumnFirstTime),
            rows.RawCell(row, engine::kColumnStatus), rows.Family(row));
    }
}

int CarrierFamilies::Total() const {
    int total = 0;
    for (int count : counts) total += count;
    return total;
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

ListStatistics::ListStatistics(QObject* parent) : QObject(parent) {}

ListStatistics::~ListStatistics() {
    if (running_) {
        std::lock_guard lock(running_->mutex);
        running_->owner = nullptr;
        running_->cancelled = true;
    }
}

ListFigures ListStatistics::Compute(const StatisticsRows& list,
                                    store::ResultsStore::HistoryPass* history,
                                    const std::atomic<bool>* cancelled) {
    ListFigures figures;
    const std::vector<StatisticsRows::Row>& rows = list.rows_;
    const auto group = [](std::uint32_t carrier) {
        return carrier == 0 ? CarrierGroup::NoCarrier : CarrierGroup::Carrier;
    };

    {
        // Per carrier index, then the carriers that have rows.
        std::vector<std::array<int, engine::kStatusFamilyCount>> counts(list.carriers_.size());
        for (const StatisticsRows::Row& row : rows) {
            ++counts[row.carrier][static_cast<size_t>(StatusFamilies::Index(row.family))];
        }
        // Carriers in the order they were first met; the gathered rows last.
        for (size_t c = 1; c <= counts.size(); ++c) {
            const size_t carrier = c % counts.size();
            CarrierFamilies line{carrier == 0 ? std::string() : list.carriers_[carrier],
                                 group(static_cast<std::uint32_t>(carrier)), counts[carrier]};
            if (line.Total() > 0) figures.families.push_back(std::move(line));
        }
        std::stable_sort(figures.families.begin(), figures.families.end(),
                         [](const CarrierFamilies& a, const CarrierFamilies& b) {
                             const bool aGathered = a.group != CarrierGroup::Carrier;
                             const bool bGathered = b.group != CarrierGroup::Carrier;
                             if (aGathered != bGathered) return bGathered;
                             return a.Total() > b.Total();
                         });
    }
    if (history == nullptr) return figures;
    figures.historyRead = true;

    // The rows with a carrier in number order, merged with the history,
    // which comes in the same order: one pass over each.
    std::vector<std::uint32_t> byNumber;
    byNumber.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].carrier != 0) byNumber.push_back(static_cast<std::uint32_t>(i));
    }
    std::sort(byNumber.begin(), byNumber.end(), [&rows](std::uint32_t a, std::uint32_t b) {
        return rows[a].number < rows[b].number;
    });
    if (Cancelled(cancelled)) {
        figures.cancelled = true;
        return figures;
    }

    std::vector<CarrierHistory> perCarrier(list.carriers_.size());
    std::vector<std::uint32_t> firstMet;  // carriers in the order their history was met
    size_t next = 0;  // in byNumber: the first row whose number is not behind
    // One number's history read whole: what it says about the rows listing it.
    struct Summary {
        bool exception = false;
        std::optional<std::int64_t> signedAt;  // the latest scan of the first signed change
        bool signedSeen = false;
    } summary;
    std::string current;
    bool any = false;
    const auto close = [&] {
        if (!any) return;
        while (next < byNumber.size() && rows[byNumber[next]].number < current) ++next;
        for (; next < byNumber.size() && rows[byNumber[next]].number == current; ++next) {
            const StatisticsRows::Row& row = rows[byNumber[next]];
            CarrierHistory& line = perCarrier[row.carrier];
            if (line.withHistory++ == 0) firstMet.push_back(row.carrier);
            if (summary.exception) ++line.throughException;
            if (summary.signedAt && row.firstScan && *summary.signedAt >= *row.firstScan) {
                line.days.push_back(static_cast<double>(*summary.signedAt - *row.firstScan) /
                                    86400.0);
            }
        }
        summary = Summary();
        any = false;
    };

    std::string number;
    store::HistoryEntry entry;
    unsigned read = 0;
    while (history->Next(number, entry)) {
        if (++read % kCancelCheckEvery == 0 && Cancelled(cancelled)) {
            figures.cancelled = true;
            return figures;
        }
        if (!any || number != current) {
            close();
            current.swap(number);
            any = true;
        }
        const StatusFamily family = StatusFamilies::Of(entry.status);
        if (family == StatusFamily::Exception) summary.exception = true;
        if (family == StatusFamily::Signed && !summary.signedSeen) {
            summary.signedSeen = true;
            summary.signedAt = ScanTimeKey(entry.latestTime);
        }
    }
    close();
    figures.historyFailed = history->Failed();

    for (const std::uint32_t carrier : firstMet) {
        CarrierHistory& line = perCarrier[carrier];
        line.carrier = list.carriers_[carrier];
        std::sort(line.days.begin(), line.days.end());
        figures.history.push_back(std::move(line));
    }
    std::stable_sort(figures.history.begin(), figures.history.end(),
                     [](const CarrierHistory& a, const CarrierHistory& b) {
                         return a.withHistory > b.withHistory;
                     });
    return figures;
}

std::vector<CarrierFamilies> ListStatistics::Drawn(const std::vector<CarrierFamilies>& families,
                                                   int most) {
    std::vector<CarrierFamilies> drawn;
    CarrierFamilies others;
    others.group = CarrierGroup::Others;
    bool anyOthers = false;
    int named = 0;
    for (const CarrierFamilies& line : families) {
        if (line.group != CarrierGroup::Carrier) continue;
        if (named++ < most) {
            drawn.push_back(line);
            continue;
        }
        anyOthers = true;
        for (size_t f = 0; f < others.counts.size(); ++f) others.counts[f] += line.counts[f];
    }
    if (anyOthers) drawn.push_back(others);
    for (const CarrierFamilies& line : families) {
        if (line.group != CarrierGroup::Carrier) drawn.push_back(line);
    }
    return drawn;
}

std::vector<CarrierHistory> ListStatistics::Drawn(const std::vector<CarrierHistory>& history,
                                                  int most) {
    std::vector<CarrierHistory> drawn;
    CarrierHistory others;
    others.group = CarrierGroup::Others;
    bool anyOthers = false;
    for (const CarrierHistory& line : history) {
        if (static_cast<int>(drawn.size()) < most) {
            drawn.push_back(line);
            continue;
        }
        anyOthers = true;
        others.withHistory += line.withHistory;
        others.throughException += line.throughException;
        const size_t middle = others.days.size();
        others.days.insert(others.days.end(), line.days.begin(), line.days.end());
        std::inplace_merge(others.days.begin(), others.days.begin() + static_cast<long>(middle),
                           others.days.end());
    }
    if (anyOthers) drawn.push_back(std::move(others));
    return drawn;
}

void ListStatistics::Start(StatisticsRows rows,
                           std::unique_ptr<store::ResultsStore::HistoryPass> history) {
    if (running_) {
        std::lock_guard lock(running_->mutex);
        running_->owner = nullptr;
        running_->cancelled = true;
    }
    auto handoff = std::make_shared<Handoff>();
    handoff->owner = this;
    running_ = handoff;
    const std::uint64_t generation = ++generation_;
    computing_ = true;
    // The pool takes a copyable function: the work's inputs ride in a
    // shared holder.
    struct Work {
        StatisticsRows rows;
        std::unique_ptr<store::ResultsStore::HistoryPass> history;
    };
    auto work = std::make_shared<Work>(Work{std::move(rows), std::move(history)});
    QThreadPool::globalInstance()->start([handoff, work, generation] {
        ListFigures figures =
            Compute(work->rows, work->history.get(), &handoff->cancelled);
        work->rows = StatisticsRows();  // freed here, not on the GUI thread
        work->history.reset();  // its connection closes on the thread that used it
        std::lock_guard lock(handoff->mutex);
        ListStatistics* owner = handoff->owner;
        if (owner == nullptr || figures.cancelled) return;
        // Posted under the lock: the owner cannot be destroyed meanwhile,
        // and a posted call to an object destroyed later is dropped.
        QMetaObject::invokeMethod(
            owner,
            [owner, generation, figures = std::move(figures)]() mutable {
                owner->Deliver(generation, std::move(figures));
            },
            Qt::QueuedConnection);
    });
}

void ListStatistics::Deliver(std::uint64_t generation, ListFigures figures) {
    if (generation != generation_) return;  // a newer start is running
    figures_ = std::move(figures);
    computing_ = false;
    running_.reset();
    emit figuresReady();
}

}  // namespace quillo::parcels
