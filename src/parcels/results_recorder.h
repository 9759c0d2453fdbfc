// The list's memory of results between starts, without its controls:
// results.db opened once (a refused file stays off until the next start),
// what a failed query keeps, which notices are new, when each number's
// result shown was had, the status changes kept for a number, and the
// pruning of numbers gone from the list. The switches are set by whoever
// shows them; every one is off until then, and then nothing is kept.
//
// It is the workers' ResultObserver: those calls come from worker threads
// and never wait for the GUI thread. What a finished row means for the
// row's query state is handed to `markRow`, which puts it on the thread
// that owns the records.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/result_observer.h"

namespace quillo::store {
class ResultsStore;
struct HistoryEntry;
struct StoredResult;
}  // namespace quillo::store

namespace quillo::parcels {

class ResultsRecorder : public engine::ResultObserver {
public:
    // Seconds since 1970; tests put a fixed clock in.
    using Clock = std::function<std::int64_t()>;
    // A message for the user (GBK), said as an error notice.
    using Tell = std::function<void(const std::string& message)>;
    // What a finished query means for its row, for the thread that owns the
    // records: answered (with or without a scan), failed with an older
    // result kept, or failed in full.
    struct RowMark {
        int rowIndex = 0;
        std::string number;
        enum class Kind { Answered, Stale, Failed } kind = Kind::Answered;
        bool noScan = false;
        std::string reason;
        std::int64_t at = 0;
    };
    using MarkRow = std::function<void(RowMark mark)>;
    // The colour of a row as the list shows it (COLORREF values); any thread.
    struct Colour {
        std::uint32_t text = 0;
        std::uint32_t background = 0;
    };
    using ColourOf = std::function<std::optional<Colour>(int rowIndex)>;

    ResultsRecorder(Tell tell, MarkRow markRow, ColourOf colourOf);
    ~ResultsRecorder() override;
    ResultsRecorder(const ResultsRecorder&) = delete;
    ResultsRecorder& operator=(const ResultsRecorder&) = delete;

    // ---- switches (any thread reads them)
    void SetSaving(bool on) { saveOn_ = on; }
    bool Saving() const { return saveOn_; }
    void SetSkipSigned(bool on) { skipSignedOn_ = on; }
    void SetChangesOnly(bool on) { changesOnlyOn_ = on; }

    // Opens results.db at `path` once; false when it is refused (said once
    // through `tell`, the file left as it was) or was refused before.
    bool Open(const std::string& path);
    // Null while results.db is not open.
    store::ResultsStore* Store() const { return store_.get(); }
    // Waits for the rows still queued, at least as long as a write may wait
    // for another program holding the file.
    void Flush();

    // A result read back at start-up: what it says of the row's query state,
    // in order (answered, then an older result kept after a failure).
    static std::vector<RowMark> RestoredMarks(const store::StoredResult& result, int rowIndex);
    // Remembers the failure of a restored result (its time stays in results.db).
    void NoteRestored(const store::StoredResult& result);

    // When the result shown for `number` was had and whether the last query
    // failed: what this session knows, else what results.db holds.
    struct QueryTimes {
        std::int64_t queriedAt = 0;
        bool succeeded = true;
        std::string reason;
        std::int64_t failedAt = 0;  // 0: the result shown is current
        std::string failureReason;
    };
    std::optional<QueryTimes> TimesOf(const std::string& number) const;

    // True when a run should count a row showing `status` and `lastTime`
    // without querying it (已签收的不再查询).
    bool SkipsRow(std::string_view status, std::string_view lastTime) const;

    // The status changes stored for `number`, one per line, the newest
    // first (GBK); empty when there are none or results.db is not open.
    std::string HistoryText(const std::string& number) const;
    // The lines of HistoryText for `history` (in the store's order): the
    // entries with a status, by scan time, the newest first, at most 12.
    static std::string HistoryLines(const std::vector<store::HistoryEntry>& history);

    // The list as read whole from the number list: the numbers not in it
    // start counting their days, and those gone longer than `keepDays` are
    // forgotten, after `delay` on the store's writer thread.
    void Prune(std::vector<std::string> listed, int keepDays, std::chrono::milliseconds delay);
    // keep_days as written in softset.ini: a positive whole number, else the default.
    static int KeepDaysFromText(const std::string& text);
    static constexpr int kDefaultKeepDays = 30;

    void SetClock(Clock clock) { clock_ = std::move(clock); }
    std::int64_t Now() const;

    // ---- engine::ResultObserver (worker threads)
    bool KeepsGoodResult(const std::array<std::string, engine::kColumnCount>& cells) override;
    bool WantsNotice(const std::string& number, const std::string& notice) override;
    void RowFinished(const engine::FinishedRow& row) override;

private:
    Tell tell_;
    MarkRow markRow_;
    ColourOf colourOf_;
    Clock clock_;
    std::unique_ptr<store::ResultsStore> store_;
    bool storeTried_ = false;

    std::atomic<bool> saveOn_{false};
    std::atomic<bool> skipSignedOn_{false};
    std::atomic<bool> changesOnlyOn_{false};
    // Set before any worker can see it; read by workers.
    std::atomic<store::ResultsStore*> liveStore_{nullptr};

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::string> lastNotice_;  // number -> notice text
    std::unordered_map<std::string, QueryTimes> queried_;      // number -> last query
};

}  // namespace quillo::parcels
