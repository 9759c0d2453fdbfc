// The figures of the "统计" window, computed from the rows of the list and
// one pass over the stored history:
//   rows per carrier and status family;
//   days from the first scan to the signed scan, per carrier;
//   the share of parcels per carrier whose history went through 异常.
// The work runs on a pool thread on a compact copy of the rows taken on the
// GUI thread (StatisticsRows), so the window never waits for the store; a newer start abandons
// the one still running and only the newest figures arrive.
// Charts draw the carriers with the most rows and gather the others under
// "其他" (Drawn), so every row of the list is in a bar.
#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/status_families.h"
#include "parcels/parcel_rows.h"
#include "store/results_store.h"

namespace quillo::parcels {

// A copy of what the statistics read of the rows of the list, taken on the
// GUI thread and cheap to take: each carrier and status text is held once,
// the first scan time as a number.
class StatisticsRows {
public:
    void Reserve(size_t rows) { rows_.reserve(rows); }
    // One row (texts GBK): the waybill number (may be left empty when the
    // history is not read), column 2 as shown ("查询失败" and empty: no
    // carrier), column 3, column 7. `family`, when given, is the row's
    // family where the row's state rather than its status text decides it
    // (a failed query that kept an older result is 查询失败).
    void Add(std::string_view number, std::string_view carrier, std::string_view firstTime,
             std::string_view status, std::optional<engine::StatusFamily> family = {});
    // Rows [first, end) of the list, each counted in its own family (its
    // query state included, as the list's counts do); the numbers only
    // when `withNumbers` (the history needs them).
    void AddRows(const ParcelRows& rows, int first, int end, bool withNumbers);
    size_t Size() const { return rows_.size(); }

private:
    friend class ListStatistics;
    struct Row {
        std::string number;
        std::uint32_t carrier = 0;  // in carriers_; 0 is no carrier
        engine::StatusFamily family = engine::StatusFamily::NotQueried;
        std::optional<std::int64_t> firstScan;  // seconds on the scan's own clock
    };
    // Heterogeneous lookup: a text is copied only the first time it is seen.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    using TextIndex = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;
    std::uint32_t CarrierIndex(std::string_view carrier);
    engine::StatusFamily FamilyOf(std::string_view status);

    std::vector<Row> rows_;
    std::deque<std::string> carriers_{std::string()};  // stable: lastCarrier_ views one
    TextIndex carrierIndex_;
    std::unordered_map<std::string, engine::StatusFamily, TextHash, std::equal_to<>> families_;
    // The last texts looked up (views of our own copies): neighbouring rows
    // often share them.
    std::string_view lastCarrier_;
    std::uint32_t lastCarrierIndex_ = 0;
    std::string_view lastStatus_;
    engine::StatusFamily lastFamily_ = engine::StatusFamily::NotQueried;
    bool anyCarrier_ = false;
    bool anyStatus_ = false;
};

// Who a line of the figures is about.
enum class CarrierGroup {
    Carrier,    // the carrier named
    NoCarrier,  // rows without a carrier: not queried, failed ("（无快递公司）")
    Others,     // the carriers past those drawn ("其他")
};

// Rows per status family of one carrier.
struct CarrierFamilies {
    std::string carrier;  // GBK; empty unless group is Carrier
    CarrierGroup group = CarrierGroup::Carrier;
    std::array<int, engine::kStatusFamilyCount> counts{};
    int Total() const;
};

// Days to signing and parcels through 异常 of one carrier's rows with history.
struct CarrierHistory {
    std::string carrier;  // GBK; empty unless group is Carrier
    CarrierGroup group = CarrierGroup::Carrier;
    std::vector<double> days;  // one per signed parcel, ascending
    int withHistory = 0;       // rows with a stored history
    int throughException = 0;  // of those, with a 异常 status in it
};

struct ListFigures {
    // Every carrier, the most rows first; the rows without a carrier last.
    std::vector<CarrierFamilies> families;
    // Carriers of rows with a stored history, the most such rows first.
    std::vector<CarrierHistory> history;
    bool historyRead = false;    // a history pass was given and read
    bool historyFailed = false;  // it stopped on a read error
    bool cancelled = false;      // abandoned: the figures are partial
};

// The quartiles of sorted values (linear interpolation); zeros when empty.
struct Quartiles {
    double minimum = 0, lower = 0, median = 0, upper = 0, maximum = 0;
};
Quartiles QuartilesOf(const std::vector<double>& sorted);

class ListStatistics : public QObject {
    Q_OBJECT
public:
    // Bars beyond these carriers would be too thin to read.
    static constexpr int kMostCarriersDrawn = 15;

    explicit ListStatistics(QObject* parent = nullptr);
    // Abandons a computation still running; its figures never arrive.
    ~ListStatistics() override;

    // The figures of `rows`, on the calling thread. `history` (null: the
    // history is not read) is read once, start to end; the history of a
    // number not in `rows` is skipped. `cancelled`, when set, stops the work
    // early with partial figures.
    static ListFigures Compute(const StatisticsRows& rows,
                               store::ResultsStore::HistoryPass* history,
                               const std::atomic<bool>* cancelled = nullptr);

    // The lines a chart draws: the first `most` carriers, those past them
    // gathered into one line "其他", then the rows without a carrier.
    static std::vector<CarrierFamilies> Drawn(const std::vector<CarrierFamilies>& families,
                                              int most = kMostCarriersDrawn);
    static std::vector<CarrierHistory> Drawn(const std::vector<CarrierHistory>& history,
                                             int most = kMostCarriersDrawn);

    // Starts Compute on a pool thread; figuresReady follows on this object's
    // thread. A computation still running is abandoned.
    void Start(StatisticsRows rows,
               std::unique_ptr<store::ResultsStore::HistoryPass> history);
    // True from Start until its figures arrive.
    bool Computing() const { return computing_; }
    // The newest figures that arrived.
    const ListFigures& Figures() const { return figures_; }

signals:
    void figuresReady();

private:
    // What a pool thread shares with this object: whom to hand its figures
    // to (null once this object is gone) and whether to stop.
    struct Handoff {
        std::mutex mutex;
        ListStatistics* owner = nullptr;
        std::atomic<bool> cancelled{false};
    };
    void Deliver(std::uint64_t generation, ListFigures figures);

    std::shared_ptr<Handoff> running_;
    std::uint64_t generation_ = 0;
    bool computing_ = false;
    ListFigures figures_;
};

}  // namespace quillo::parcels
