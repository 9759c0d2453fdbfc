#include "parcels/results_recorder.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <ctime>
#include <utility>

#include "engine/waybill_columns.h"
#include "parcels/row_rules.h"
#include "store/results_store.h"
#include "text/gbk_text.h"

namespace quillo::parcels {
namespace {

using engine::kColumnCarrier;
using engine::kColumnStatus;

// The route window lists at most this many of the latest status changes.
constexpr size_t kHistoryLines = 12;
constexpr std::chrono::milliseconds kShutdownFlush =
    store::ResultsStore::kBusyTimeout + std::chrono::milliseconds(1000);

std::string TimeText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
        .toStdString();  // digits and punctuation only: the same bytes in GBK
}

}  // namespace

ResultsRecorder::ResultsRecorder(Tell tell, MarkRow markRow, ColourOf colourOf)
    : tell_(std::move(tell)), markRow_(std::move(markRow)), colourOf_(std::move(colourOf)) {}

ResultsRecorder::~ResultsRecorder() {
    liveStore_ = nullptr;
    store_.reset();  // writes what is still queued
}

std::int64_t ResultsRecorder::Now() const {
    if (clock_) return clock_();
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool ResultsRecorder::Open(const std::string& path) {
    if (store_) return true;
    if (storeTried_) return false;  // refused once: off until the next start
    storeTried_ = true;
    store::OpenStatus status = store::OpenStatus::CannotOpen;
    store_ = store::ResultsStore::Open(path, status, [tell = tell_](const std::string& reason) {
        tell(text::Gbk("results.db 写入失败（" + reason + "），本次运行不再保存查询结果"));
    });
    if (!store_) {
        tell_(text::Gbk(std::string("results.db ") + store::OpenStatusText(status) +
                        "，查询结果本次不保存（文件未改动）"));
        return false;
    }
    store_->OnResultsLost([tell = tell_](std::uint64_t lost) {
        tell(text::Gbk("results.db 有" + std::to_string(lost) +
                       "条查询结果未能保存（文件被其他程序占用或拒绝写入）"));
    });
    {
        std::lock_guard lock(mutex_);
        for (store::NoticeRecord& notice : store_->Notices()) {
            lastNotice_[std::move(notice.number)] = std::move(notice.notice);
        }
    }
    liveStore_ = store_.get();
    return true;
}

void ResultsRecorder::Flush() {
    if (store_) store_->Flush(kShutdownFlush);
}

std::vector<ResultsRecorder::RowMark> ResultsRecorder::RestoredMarks(
    const store::StoredResult& result, int rowIndex) {
    std::vector<RowMark> marks;
    RowMark mark;
    mark.rowIndex = rowIndex;
    mark.number = result.number;
    if (result.succeeded) {
        mark.kind = RowMark::Kind::Answered;
        mark.noScan = result.cells.lastTime.empty() && result.cells.lastContent.empty();
        marks.push_back(mark);
    }
    if (result.failedAt != 0) {
        mark.kind = RowMark::Kind::Stale;
        mark.noScan = false;
        mark.reason = result.failureReason;
        mark.at = result.failedAt;
        marks.push_back(std::move(mark));
    }
    return marks;
}

void ResultsRecorder::NoteRestored(const store::StoredResult& result) {
    if (result.failedAt == 0) return;
    std::lock_guard lock(mutex_);
    queried_.try_emplace(result.number, QueryTimes{result.queriedAt, result.succeeded,
                                                   result.reason, result.failedAt,
                                                   result.failureReason});
}

std::optional<ResultsRecorder::QueryTimes> ResultsRecorder::TimesOf(
    const std::string& number) const {
    std::optional<QueryTimes> times;
    {
        std::lock_guard lock(mutex_);
        const auto found = queried_.find(number);
        if (found != queried_.end()) times = found->second;
    }
    // Not queried in this session: what results.db holds.
    store::StoredResult stored;
    if (!times && store_ && store_->Find(number, stored)) {
        times = QueryTimes{stored.queriedAt, stored.succeeded, std::move(stored.reason),
                           stored.failedAt, std::move(stored.failureReason)};
    }
    if (times && times->failedAt != 0 && times->queriedAt == 0) {
        // A restored result that a query of this session failed to renew:
        // its time is in results.db (the failure is recorded beside it).
        times->queriedAt = store_ && store_->Find(number, stored) && stored.queriedAt != 0
                               ? stored.queriedAt
                               : times->failedAt;
    }
    return times;
}

bool ResultsRecorder::SkipsRow(std::string_view status, std::string_view lastTime) const {
    return skipSignedOn_ && IsSettledSignedFor(status, lastTime, Now());
}

std::string ResultsRecorder::HistoryText(const std::string& number) const {
    if (!store_) return {};
    return HistoryLines(store_->History(number));
}

std::string ResultsRecorder::HistoryLines(const std::vector<store::HistoryEntry>& history) {
    // Entries without a status say nothing about the parcel; the others in
    // the order of their scans, the newest first, one line each.
    struct Line {
        std::string when;
        std::string status;
        size_t order;
    };
    std::vector<Line> lines;
    for (const store::HistoryEntry& entry : history) {
        if (entry.status.empty()) continue;
        std::string when = entry.latestTime.empty() ? TimeText(entry.seenAt) : entry.latestTime;
        for (char& c : when) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        lines.push_back({std::move(when), entry.status, lines.size()});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.when != b.when ? a.when > b.when : a.order > b.order;
    });
    if (lines.size() > kHistoryLines) lines.resize(kHistoryLines);
    std::string text;
    for (const Line& line : lines) {
        text += line.when;
        text += "  ";
        text += line.status;
        text += "\r\n";
    }
    return text;
}

void ResultsRecorder::Prune(std::vector<std::string> listed, int keepDays,
                            std::chrono::milliseconds delay) {
    if (store_) store_->Prune(std::move(listed), Now(), keepDays, delay);
}

int ResultsRecorder::KeepDaysFromText(const std::string& text) {
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    return error == std::errc() && end == text.data() + text.size() && days > 0 ? days
                                                                                : kDefaultKeepDays;
}

// ---------------------------------------------------------------- worker threads

bool ResultsRecorder::KeepsGoodResult(const std::array<std::string, engine::kColumnCount>& cells) {
    if (!saveOn_) return false;
    // A row that shows a failure, or nothing yet, has no result to keep.
    const std::string& failed = engine::TrackStatus().queryFailed;
    if (cells[kColumnCarrier] == failed || cells[kColumnStatus] == failed) return false;
    for (int column :
         {kColumnCarrier, engine::kColumnLastTime, engine::kColumnLastContent, kColumnStatus}) {
        if (!cells[static_cast<size_t>(column)].empty()) return true;
    }
    return false;
}

bool ResultsRecorder::WantsNotice(const std::string& number, const std::string& notice) {
    if (!changesOnlyOn_) return true;
    {
        std::lock_guard lock(mutex_);
        std::string& last = lastNotice_[number];
        if (last == notice) return false;
        last = notice;
    }
    if (store::ResultsStore* store = liveStore_.load(); store != nullptr && saveOn_) {
        store->RecordNotice(store::NoticeRecord{number, notice});
    }
    return true;
}

void ResultsRecorder::RowFinished(const engine::FinishedRow& row) {
    const std::int64_t now = Now();
    std::int64_t shownSince = 0;
    {
        // Kept whatever the switch says, so a result shown before the switch
        // was ticked still knows its time.
        std::lock_guard lock(mutex_);
        QueryTimes& times = queried_[row.number];
        if (row.keptEarlierResult) {
            // 0: a result restored from results.db, whose time stays there.
            shownSince = times.queriedAt;
            times.failedAt = now;
            times.failureReason = row.reason;
        } else {
            times = QueryTimes{now, row.succeeded, row.succeeded ? std::string() : row.reason, 0,
                               {}};
        }
    }
    if (markRow_) {
        RowMark mark;
        mark.rowIndex = row.rowIndex;
        mark.number = row.number;
        mark.at = now;
        if (row.succeeded) {
            mark.kind = RowMark::Kind::Answered;
            mark.noScan = row.cells[engine::kColumnLastTime].empty() &&
                          row.cells[engine::kColumnLastContent].empty();
        } else {
            mark.kind = row.keptEarlierResult ? RowMark::Kind::Stale : RowMark::Kind::Failed;
            mark.reason = row.reason;
        }
        markRow_(std::move(mark));
    }

    store::ResultsStore* store = liveStore_.load();
    if (!saveOn_ || store == nullptr) return;
    store::StoredResult result;
    result.number = row.number;
    result.cells.carrier = row.cells[kColumnCarrier];
    result.cells.firstTime = row.cells[engine::kColumnFirstTime];
    result.cells.firstContent = row.cells[engine::kColumnFirstContent];
    result.cells.lastTime = row.cells[engine::kColumnLastTime];
    result.cells.lastContent = row.cells[engine::kColumnLastContent];
    result.cells.status = row.cells[kColumnStatus];
    result.cells.route = row.cells[engine::kColumnRoute];
    if (row.coloured) {
        result.coloured = true;
        result.textColour = row.textColour;
        result.background = row.background;
    } else if (colourOf_) {
        if (const std::optional<Colour> colour = colourOf_(row.rowIndex)) {
            result.coloured = true;
            result.textColour = colour->text;
            result.background = colour->background;
        }
    }
    if (row.keptEarlierResult) {
        // The good result stays in the store; the failure goes beside it.
        result.queriedAt = shownSince;
        store->RecordFailureBeside(std::move(result), now, row.reason);
        return;
    }
    result.queriedAt = now;
    result.succeeded = row.succeeded;
    result.reason = row.reason;
    store->Record(std::move(result));
}

}  // namespace quillo::parcels
