// The reads of the results store, on the thread that opened it, through a
// connection of their own; a pass over every history on a connection of its own.
#include "store/results_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/results_store_internal.h"

namespace quillo::store {
namespace {

// The columns ReadRow takes, the route from its own table (or
// left out as NULL).
std::string ResultColumns(bool withRoute = true) {
    // ReadRow and the merge in ReadListed take these columns by position, number being 0 and
    // failure_reason 15. NULL stands in for a route left out, so that text_colour stays at 8 and
    // the rest do not shift.
    return std::string(
               "number, carrier, first_time, first_content, last_time, last_content, status, ") +
           (withRoute ? "(SELECT route FROM routes WHERE routes.number = results.number)"
                      : "NULL") +
           ", text_colour, background, coloured, queried_at, succeeded, reason, failed_at,"
           " failure_reason";
}

// One row of ResultColumns into `result`.
void ReadRow(const Statement& s, StoredResult& result) {
    // The indexes follow the order in ResultColumns; change both together. routeBytes is not set
    // here: ReadListed fills it in after each read.
    result.number = s.Blob(0);
    result.cells.carrier = s.Blob(1);
    result.cells.firstTime = s.Blob(2);
    result.cells.firstContent = s.Blob(3);
    result.cells.lastTime = s.Blob(4);
    result.cells.lastContent = s.Blob(5);
    result.cells.status = s.Blob(6);
    result.cells.route = s.Blob(7);
    // The cast keeps the low 32 bits, so the default 0xFF000000 comes back the same whether the
    // column holds it as 4278190080 or as -16777216.
    result.textColour = static_cast<std::uint32_t>(s.Int(8));
    result.background = static_cast<std::uint32_t>(s.Int(9));
    result.coloured = s.Int(10) != 0;
    result.queriedAt = s.Int(11);
    result.succeeded = s.Int(12) != 0;
    result.reason = s.Blob(13);
    result.failedAt = s.Int(14);
    result.failureReason = s.Blob(15);
}

// Steps a statement on the store's own reader connection, so it belongs to the thread that opened
// the store and has to be destroyed before the store is.
class ResultCursor : public ResultsStore::Cursor {
public:
    explicit ResultCursor(sqlite3* db)
        : statement_(db, ("SELECT " + ResultColumns() + " FROM results").c_str()) {
        // A statement that cannot be prepared makes the first Next return false with Failed()
        // true, as a read error does.
        failed_ = !statement_.Valid();
    }
    bool Next(StoredResult& result) override {
        if (failed_ || done_) return false;
        const int rc = statement_.Step();
        if (rc != SQLITE_ROW) {
            // Remembered because SQLite would start a finished statement over from the first row
            // if it were stepped again.
            done_ = true;
            failed_ = rc != SQLITE_DONE;
            return false;
        }
        ReadRow(statement_, result);
        return true;
    }
    bool Failed() const override { return failed_; }

private:
    Statement statement_;
    bool failed_ = false;
    bool done_ = false;
};

// Every number's history in key order through a connection of its own, so
// the pass can run on another thread than the one that opened the store.
class HistoryCursor : public ResultsStore::HistoryPass {
public:
    // Only keeps the path. The connection is opened by the first Next, on whichever thread calls
    // it; it is opened without SQLite's mutex, so one thread at a time may use it.
    explicit HistoryCursor(std::string path) : path_(std::move(path)) {}
    bool Next(std::string& number, HistoryEntry& entry) override {
        if (failed_ || done_) return false;
        // An invalid statement means the pass has not begun. A failed Begin is final: the open may
        // have left a handle in connection_, and a second open would overwrite it.
        if (!statement_.Valid() && !Begin()) {
            failed_ = true;
            return false;
        }
        const int rc = statement_.Step();
        if (rc != SQLITE_ROW) {
            done_ = true;
            failed_ = rc != SQLITE_DONE;
            return false;
        }
        // The views point into SQLite's memory and hold only until the next Step, so the bytes are
        // copied out. assign lets a caller that passes the same strings again reuse their buffers.
        const std::string_view key = statement_.BlobView(0);
        number.assign(key.data(), key.size());
        const std::string_view status = statement_.BlobView(1);
        entry.status.assign(status.data(), status.size());
        const std::string_view latest = statement_.BlobView(2);
        entry.latestTime.assign(latest.data(), latest.size());
        // Callers may pass the same entry for every row; cleared so that no text from an earlier
        // use stays in it.
        entry.latestContent.clear();
        entry.seenAt = statement_.Int(3);
        return true;
    }
    bool Failed() const override { return failed_; }

private:
    bool Begin() {
        // Read-write without create: a file removed meanwhile is not made
        // again; query_only keeps this connection from ever writing.
        if (sqlite3_open_v2(path_.c_str(), &connection_.db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            return false;
        }
        sqlite3_busy_timeout(connection_.db,
                             static_cast<int>(ResultsStore::kBusyTimeout.count()));
        if (!Exec(connection_.db, "PRAGMA query_only=1")) return false;
        // The table's key is (number, id): this is its own order, no sort.
        statement_ = Statement(connection_.db,
                               "SELECT number, status, latest_time, seen_at FROM history"
                               " ORDER BY number, id");
        return statement_.Valid();
    }

    std::string path_;
    Connection connection_;
    Statement statement_;  // finalized before the connection closes
    bool failed_ = false;
    bool done_ = false;
};

// Numbers per keyed lookup.
constexpr size_t kLookupChunk = 256;

// Keeps two prepared statements between calls: full_ for chunks of kLookupChunk numbers and last_
// for a shorter one. After the first error every later Read fails too.
class RouteChunks : public ResultsStore::RouteReader {
public:
    explicit RouteChunks(std::string path) : path_(std::move(path)) {}
    bool Read(std::span<const std::string> numbers, std::vector<std::string>& routes) override {
        // Sized and emptied first: a number without a stored route keeps its empty text, and a
        // failed open still leaves one entry per number.
        routes.assign(numbers.size(), std::string());
        // failed_ is tested before the handle, because an open that failed can leave
        // connection_.db set and would then pass for a working connection.
        if (failed_ || (!connection_.db && !Begin())) {
            failed_ = true;
            return false;
        }
        // Where each number is asked (a number may be asked twice).
        std::unordered_map<std::string_view, std::vector<size_t>> places;
        // For 600 numbers the chunks are 256, 256 and 88: the first two share full_, the third
        // uses last_.
        for (size_t from = 0; from < numbers.size(); from += kLookupChunk) {
            const size_t count = std::min(kLookupChunk, numbers.size() - from);
            Statement& s = Query(count);
            if (!s.Valid()) return Fail(routes);
            // Holds the places of this chunk only. The keys are views into `numbers`, which
            // therefore must not change during the call. A number asked twice in one chunk comes
            // back as one row and fills both places.
            places.clear();
            for (size_t i = 0; i < count; ++i) {
                s.Bind(static_cast<int>(i + 1), numbers[from + i]);
                places[numbers[from + i]].push_back(from + i);
            }
            int rc = SQLITE_ROW;
            while ((rc = s.Step()) == SQLITE_ROW) {
                const auto found = places.find(s.BlobView(0));
                if (found == places.end()) continue;
                for (size_t place : found->second) routes[place] = s.Blob(1);
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset. rc
            // was taken before, so the check below still judges the reading.
            s.Reset();
            if (rc != SQLITE_DONE) return Fail(routes);
        }
        return true;
    }

private:
    // Also clears what earlier chunks found, so a failed Read never leaves a partly filled list;
    // the vector keeps its length.
    bool Fail(std::vector<std::string>& routes) {
        failed_ = true;
        for (std::string& route : routes) route.clear();
        return false;
    }
    bool Begin() {
        if (sqlite3_open_v2(path_.c_str(), &connection_.db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            return false;
        }
        sqlite3_busy_timeout(connection_.db,
                             static_cast<int>(ResultsStore::kBusyTimeout.count()));
        return Exec(connection_.db, "PRAGMA query_only=1");
    }
    // The statement for a chunk of `count` numbers (the last chunk is shorter).
    Statement& Query(size_t count) {
        // last_ is prepared again only when the short length changes: Reads of 100, 100 and 40
        // numbers prepare it for 100, reuse it, then prepare it for 40.
        Statement& s = count == kLookupChunk ? full_ : last_;
        if (!s.Valid() || (count != kLookupChunk && lastCount_ != count)) {
            std::string sql = "SELECT number, route FROM routes WHERE number IN (";
            for (size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
            sql += ")";
            s = Statement(connection_.db, sql.c_str());
            if (count != kLookupChunk) lastCount_ = count;
        }
        return s;
    }

    std::string path_;
    Connection connection_;
    Statement full_;  // finalized before the connection closes
    Statement last_;
    size_t lastCount_ = 0;
    bool failed_ = false;
};
// From this many numbers on, a pass over all results may be cheaper.
constexpr size_t kScanAtLeast = 2048;

// One placeholder per number, so 3 gives "IN (?,?,?)". A count of 0 is treated as 1; the full pass
// in ReadListed asks for 0 and cuts the whole clause off.
std::string ListedQuery(size_t count, bool withRoute) {
    std::string sql = "SELECT " + ResultColumns(withRoute) + " FROM results WHERE number IN (";
    if (count == 0) count = 1;
    for (size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    return sql;
}

}  // namespace

std::unique_ptr<ResultsStore::Cursor> ResultsStore::ReadResults() {
    return std::make_unique<ResultCursor>(impl_->reader.db);
}

// The pass gets a copy of the path and nothing of the reader connection, which is why it may
// outlive the store.
std::unique_ptr<ResultsStore::HistoryPass> ResultsStore::ReadAllHistory() const {
    return std::make_unique<HistoryCursor>(impl_->path);
}

std::unique_ptr<ResultsStore::RouteReader> ResultsStore::ReadRoutes() const {
    return std::make_unique<RouteChunks>(impl_->path);
}

// Sorts the positions, reduces them to distinct keys, then either merges the keys with one ordered
// scan or looks them up in chunks; both ways hand their rows to `deliver`. Numbers that are not
// stored get no call. When it returns false, `each` may already have run for earlier rows.
bool ResultsStore::ReadListed(std::span<const std::string> numbers,
                              const std::function<void(StoredResult&, size_t)>& each,
                              bool withRoute, const std::function<void()>& pause) {
    // Positions in `numbers`, sorted by number: the reads walk the key order,
    // and each answer finds its positions by a binary search.
    std::vector<size_t> order(numbers.size());
    // For numbers {B, A, B} the sorted order is 1 followed by 0 and 2 in either order, the keys
    // are {A, B}, and the row of B is delivered to positions 0 and 2.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&numbers](size_t a, size_t b) { return numbers[a] < numbers[b]; });
    std::vector<const std::string*> keys;  // distinct numbers, sorted
    keys.reserve(order.size());
    for (const size_t i : order) {
        // Equal numbers are neighbours in `order`, so comparing with the last key is enough. The
        // keys point into `numbers`, so neither `each` nor `pause` may change that list.
        if (keys.empty() || *keys.back() != numbers[i]) keys.push_back(&numbers[i]);
    }
    const auto positions = [&](const std::string& number) {
        return std::equal_range(
            order.begin(), order.end(), number, [&numbers](const auto& a, const auto& b) {
                // equal_range compares both ways round, position with number and number with
                // position; the type of `a` tells which one this call is.
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, size_t>) {
                    return numbers[a] < b;
                } else {
                    return a < numbers[b];
                }
            });
    };
    StoredResult result;
    // Hands a row to `each` at each of its positions (read again for every
    // position after the first: `each` may take the texts).
    const auto deliver = [&](const Statement& s) {
        const auto read = [&] {
            ReadRow(s, result);
            result.routeBytes =
                withRoute ? static_cast<std::int64_t>(result.cells.route.size()) : -1;
        };
        read();
        // Looked up before the first `each`, which may move result.number away.
        const auto [begin, end] = positions(result.number);
        for (auto it = begin; it != end; ++it) {
            if (it != begin) read();
            each(result, *it);
        }
    };

    // A list about as large as the store: one pass over the results in key
    // order, merged with the sorted list, costs less than a lookup each.
    if (keys.size() >= kScanAtLeast) {
        // Counting the rows itself walks the table or an index of it, so shorter lists go straight
        // to the lookups.
        std::int64_t stored = 0;
        {
            Statement count(impl_->reader.db, "SELECT count(*) FROM results");
            if (!count.Valid() || count.Step() != SQLITE_ROW) return false;
            stored = count.Int(0);
        }
        // Scans when the list has at least a quarter as many distinct numbers as the store has
        // rows: 3000 numbers against 12000 rows scan, against 12001 they are looked up.
        if (static_cast<std::int64_t>(keys.size()) * 4 >= stored) {
            std::string sql = ListedQuery(0, withRoute);
            // Searched from the end because the route subquery has a WHERE of its own, which has
            // to stay.
            sql.erase(sql.rfind(" WHERE"));
            sql += " ORDER BY number";
            Statement scan(impl_->reader.db, sql.c_str());
            if (!scan.Valid()) return false;
            size_t next = 0;
            int rc = SQLITE_OK;
            // The key test comes before Step, so the scan stops as soon as the last key is passed
            // instead of reading the table to its end.
            for (size_t rows = 1; next < keys.size() && (rc = scan.Step()) == SQLITE_ROW; ++rows) {
                const std::string_view number = scan.BlobView(0);
                while (next < keys.size() && std::string_view(*keys[next]) < number) ++next;
                // Keys A, C, D against rows B, C, E: row B skips A and matches nothing, row C is
                // delivered, row E skips D and ends the loop. This relies on std::string and
                // SQLite's BLOB order both comparing unsigned bytes.
                if (next < keys.size() && std::string_view(*keys[next]) == number) {
                    deliver(scan);
                    ++next;
                }
                // Counts rows scanned, not rows delivered, so `pause` also runs regularly through
                // stretches where nothing matches. The scan is still open meanwhile and goes on
                // reading the same snapshot.
                if (pause && rows % kLookupChunk == 0) pause();
            }
            // SQLITE_ROW remains when the keys ran out first, SQLITE_DONE when the table did; both
            // are a complete answer.
            return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE;
        }
    }

    // An empty list gets this far, skips the loop and returns true.
    Statement full(impl_->reader.db, ListedQuery(kLookupChunk, withRoute).c_str());
    if (!full.Valid()) return false;
    for (size_t start = 0; start < keys.size(); start += kLookupChunk) {
        const size_t count = std::min(kLookupChunk, keys.size() - start);
        Statement rest;
        // Only the final chunk can be short, so this statement is prepared at most once per call,
        // and not at all when the key count is a multiple of 256.
        if (count < kLookupChunk) {
            rest = Statement(impl_->reader.db, ListedQuery(count, withRoute).c_str());
        }
        Statement& s = count < kLookupChunk ? rest : full;
        if (!s.Valid()) return false;
        s.Reset();
        for (size_t i = 0; i < count; ++i) s.Bind(static_cast<int>(i + 1), *keys[start + i]);
        int rc = SQLITE_OK;
        while ((rc = s.Step()) == SQLITE_ROW) deliver(s);
        s.Reset();
        if (rc != SQLITE_DONE) return false;
        // No statement of this method is mid-read here. Each chunk is a read of its own, so a
        // later one may see rows written in between.
        if (pause) pause();
    }
    return true;
}

std::string ResultsStore::Route(const std::string& number) {
    Statement s(impl_->reader.db, "SELECT route FROM routes WHERE number=?1");
    if (!s.Valid()) return {};
    s.Bind(1, number);
    // No row and a read error both give the empty text.
    return s.Step() == SQLITE_ROW ? s.Blob(0) : std::string();
}

bool ResultsStore::Find(const std::string& number, StoredResult& result) {
    Statement s(impl_->reader.db,
                ("SELECT " + ResultColumns() + " FROM results WHERE number=?1").c_str());
    if (!s.Valid()) return false;
    s.Bind(1, number);
    // False stands for a missing number and for a read error alike; `result` is untouched in both
    // cases.
    if (s.Step() != SQLITE_ROW) return false;
    ReadRow(s, result);
    return true;
}

std::vector<HistoryEntry> ResultsStore::History(const std::string& number) {
    std::vector<HistoryEntry> entries;
    Statement s(impl_->reader.db,
                "SELECT status, latest_time, latest_content, seen_at FROM history"
                " WHERE number=?1 ORDER BY id");
    if (!s.Valid()) return entries;
    s.Bind(1, number);
    while (s.Step() == SQLITE_ROW) {
        // The selected columns have to stay in the order of HistoryEntry's fields, since the entry
        // is filled by position.
        entries.push_back(HistoryEntry{s.Blob(0), s.Blob(1), s.Blob(2), s.Int(3)});
    }
    // A read error ends the loop like the last row does, so the entries read until then are
    // returned.
    return entries;
}

std::vector<NoticeRecord> ResultsStore::Notices() {
    std::vector<NoticeRecord> notices;
    Statement s(impl_->reader.db, "SELECT number, notice FROM notices");
    if (!s.Valid()) return notices;
    while (s.Step() == SQLITE_ROW) notices.push_back(NoticeRecord{s.Blob(0), s.Blob(1)});
    // As in History, a read error gives the notices read so far; the query sets no order.
    return notices;
}

}  // namespace quillo::store
