#include "store/results_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

namespace quillo::store {
namespace {

// How long opening waits for a lock another connection holds before calling
// the file locked.
constexpr int kOpenBusyMilliseconds = 250;
// Writes may wait this long for a reader's checkpoint or another writer.
constexpr int kWriteBusyMilliseconds = 2000;

// Step i turns schema version i into version i + 1, inside one transaction.
const char* const kMigrations[] = {
    // 0 -> 1: results and their history.
    "CREATE TABLE results("
    "  number BLOB PRIMARY KEY NOT NULL,"
    "  carrier BLOB, first_time BLOB, first_content BLOB, last_time BLOB, last_content BLOB,"
    "  status BLOB, route BLOB,"
    "  text_colour INTEGER, background INTEGER, coloured INTEGER,"
    "  queried_at INTEGER, succeeded INTEGER, reason BLOB) WITHOUT ROWID;"
    "CREATE TABLE history("
    "  id INTEGER PRIMARY KEY, number BLOB NOT NULL,"
    "  status BLOB, latest_time BLOB, latest_content BLOB, seen_at INTEGER);"
    "CREATE INDEX history_by_number ON history(number, id);",
    // 1 -> 2: the notice last given per number.
    "CREATE TABLE notices(number BLOB PRIMARY KEY NOT NULL, notice BLOB) WITHOUT ROWID;",
    // 2 -> 3: a failed query beside the good result it left in place.
    "ALTER TABLE results ADD COLUMN failed_at INTEGER;"
    "ALTER TABLE results ADD COLUMN failure_reason BLOB;",
};
static_assert(std::size(kMigrations) == ResultsStore::kSchemaVersion);

// One prepared statement; parameters are bound, never spliced into the SQL.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        return *this;
    }

    bool Valid() const { return stmt_ != nullptr; }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void Bind(int index, const std::string& bytes) {
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC);
    }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    int Step() { return sqlite3_step(stmt_); }
    std::string Blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                    : std::string();
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

OpenStatus StatusOf(int code) {
    switch (code & 0xFF) {
        case SQLITE_NOTADB:
            return OpenStatus::NotDatabase;
        case SQLITE_CORRUPT:
            return OpenStatus::Corrupt;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return OpenStatus::Locked;
        default:
            return OpenStatus::CannotOpen;
    }
}

// What the first bytes of the file say, before SQLite sees it: a file that
// is not an SQLite database is never handed to it. A missing or empty file
// becomes a new store.
bool HeaderLooksRight(const std::string& path, OpenStatus& status) {
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return true;
        status = OpenStatus::CannotOpen;  // there, but not ours to read
        return false;
    }
    char header[16] = {};
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got == 0) return true;
    if (got < sizeof header || std::memcmp(header, "SQLite format 3", sizeof header) != 0) {
        status = OpenStatus::NotDatabase;
        return false;
    }
    return true;
}

bool Exec(sqlite3* db, const char* sql, int* code = nullptr) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code) *code = rc;
    return rc == SQLITE_OK;
}

// Reads PRAGMA user_version; the SQLite result code on failure.
int ReadVersion(sqlite3* db, int& version) {
    Statement statement(db, "PRAGMA user_version");
    if (!statement.Valid()) return sqlite3_errcode(db);
    const int rc = statement.Step();
    if (rc != SQLITE_ROW) return rc;
    version = static_cast<int>(statement.Int(0));
    return SQLITE_OK;
}

int ReadSchema(sqlite3* db) {
    Statement statement(db, "SELECT type, name, sql FROM sqlite_schema");
    if (!statement.Valid()) return sqlite3_errcode(db);
    int rc = SQLITE_ROW;
    while ((rc = statement.Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool OpenConnection(const std::string& path, Connection& connection, int busyMilliseconds,
                    int& code) {
    code =
        sqlite3_open_v2(path.c_str(), &connection.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return false;
    sqlite3_extended_result_codes(connection.db, 1);
    sqlite3_busy_timeout(connection.db, busyMilliseconds);
    return true;
}

// A failed query recorded beside the good result (RecordFailureBeside).
struct FailureBeside {
    StoredResult shown;  // failedAt and failureReason set
};

using Job = std::variant<StoredResult, NoticeRecord, FailureBeside>;

constexpr const char* kResultColumns =
    "number, carrier, first_time, first_content, last_time, last_content, status, route,"
    " text_colour, background, coloured, queried_at, succeeded, reason, failed_at,"
    " failure_reason";

class ResultCursor : public ResultsStore::Cursor {
public:
    explicit ResultCursor(sqlite3* db)
        : statement_(db, (std::string("SELECT ") + kResultColumns + " FROM results").c_str()) {
        failed_ = !statement_.Valid();
    }
    bool Next(StoredResult& result) override {
        if (failed_ || done_) return false;
        const int rc = statement_.Step();
        if (rc != SQLITE_ROW) {
            done_ = true;
            failed_ = rc != SQLITE_DONE;
            return false;
        }
        Read(statement_, result);
        return true;
    }
    bool Failed() const override { return failed_; }

    static void Read(const Statement& s, StoredResult& result) {
        result.number = s.Blob(0);
        result.cells.carrier = s.Blob(1);
        result.cells.firstTime = s.Blob(2);
        result.cells.firstContent = s.Blob(3);
        result.cells.lastTime = s.Blob(4);
        result.cells.lastContent = s.Blob(5);
        result.cells.status = s.Blob(6);
        result.cells.route = s.Blob(7);
        result.textColour = static_cast<std::uint32_t>(s.Int(8));
        result.background = static_cast<std::uint32_t>(s.Int(9));
        result.coloured = s.Int(10) != 0;
        result.queriedAt = s.Int(11);
        result.succeeded = s.Int(12) != 0;
        result.reason = s.Blob(13);
        result.failedAt = s.Int(14);
        result.failureReason = s.Blob(15);
    }

private:
    Statement statement_;
    bool failed_ = false;
    bool done_ = false;
};

}  // namespace

struct ResultsStore::Impl {
    Connection writer;  // the writer thread's
    Connection reader;  // the opening thread's
    std::function<void(const std::string&)> onWriteError;

    std::mutex mutex;
    std::condition_variable wake;     // jobs queued or stopping
    std::condition_variable written;  // a batch is done
    std::deque<Job> queue;
    std::uint64_t queuedCount = 0;   // jobs ever queued
    std::uint64_t writtenCount = 0;  // jobs ever taken and handled
    bool stopping = false;
    bool writing = true;
    std::thread thread;

    // Writer thread only.
    Statement upsertResult, lastHistory, insertHistory, upsertNotice, failureBeside;

    void WriterLoop();
    bool WriteBatch(std::deque<Job>& jobs, std::string& error);
    bool WriteResult(const StoredResult& result);
    bool WriteFailureBeside(const StoredResult& shown);
    bool WriteNotice(const NoticeRecord& notice);
};

std::unique_ptr<ResultsStore> ResultsStore::Open(
    const std::string& path, OpenStatus& status,
    std::function<void(const std::string&)> onWriteError) {
    status = OpenStatus::CannotOpen;
    if (!HeaderLooksRight(path, status)) return nullptr;
    // A new store is the user's alone. SQLite gives the -wal and -shm files
    // the mode of the database file, so creating it first covers them too.
    const int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created >= 0) ::close(created);

    auto impl = std::make_unique<Impl>();
    impl->onWriteError = std::move(onWriteError);
    int code = SQLITE_OK;
    if (!OpenConnection(path, impl->writer, kOpenBusyMilliseconds, code)) {
        status = StatusOf(code);
        return nullptr;
    }
    sqlite3* db = impl->writer.db;

    // Everything up to here only reads: a file we must not touch stays as it is.
    int version = 0;
    code = ReadVersion(db, version);
    if (code != SQLITE_OK) {
        status = StatusOf(code);
        return nullptr;
    }
    if (version > kSchemaVersion) {
        status = OpenStatus::NewerSchema;
        return nullptr;
    }
    // The schema is read whole before anything is written (switching to WAL
    // writes the header), so a damaged first page or schema is seen here.
    code = ReadSchema(db);
    if (code != SQLITE_OK) {
        status = StatusOf(code);
        return nullptr;
    }
    {
        Statement wal(db, "PRAGMA journal_mode=WAL");
        code = wal.Valid() ? wal.Step() : sqlite3_errcode(db);
        if (code != SQLITE_ROW) {
            status = StatusOf(code);
            return nullptr;
        }
    }
    if (!Exec(db, "PRAGMA synchronous=NORMAL", &code) || !Exec(db, "BEGIN IMMEDIATE", &code)) {
        status = StatusOf(code);
        return nullptr;
    }
    // Read again under the write lock: another program may have migrated it.
    code = ReadVersion(db, version);
    bool migrated = code == SQLITE_OK && version <= kSchemaVersion;
    for (int step = version; migrated && step < kSchemaVersion; ++step) {
        migrated = Exec(db, kMigrations[step], &code);
    }
    if (migrated && version < kSchemaVersion) {
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        migrated = Exec(db, setVersion.c_str(), &code);
    }
    if (!migrated || !Exec(db, "COMMIT", &code)) {
        Exec(db, "ROLLBACK");
        status = version > kSchemaVersion ? OpenStatus::NewerSchema : StatusOf(code);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kWriteBusyMilliseconds);

    if (!OpenConnection(path, impl->reader, kWriteBusyMilliseconds, code)) {
        status = StatusOf(code);
        return nullptr;
    }

    impl->upsertResult = Statement(
        db,
        "INSERT INTO results(number, carrier, first_time, first_content, last_time,"
        " last_content, status, route, text_colour, background, coloured, queried_at,"
        " succeeded, reason, failed_at, failure_reason)"
        " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)"
        " ON CONFLICT(number) DO UPDATE SET carrier=?2, first_time=?3, first_content=?4,"
        " last_time=?5, last_content=?6, status=?7, route=?8, text_colour=?9, background=?10,"
        " coloured=?11, queried_at=?12, succeeded=?13, reason=?14, failed_at=?15,"
        " failure_reason=?16");
    impl->failureBeside = Statement(db,
                                    "UPDATE results SET failed_at=?2, failure_reason=?3"
                                    " WHERE number=?1 AND succeeded=1");
    impl->lastHistory =
        Statement(db,
                  "SELECT status, latest_time, latest_content FROM history WHERE number=?1"
                  " ORDER BY id DESC LIMIT 1");
    impl->insertHistory =
        Statement(db,
                  "INSERT INTO history(number, status, latest_time, latest_content, seen_at)"
                  " VALUES(?1,?2,?3,?4,?5)");
    impl->upsertNotice = Statement(db,
                                   "INSERT INTO notices(number, notice) VALUES(?1,?2)"
                                   " ON CONFLICT(number) DO UPDATE SET notice=?2");
    if (!impl->upsertResult.Valid() || !impl->lastHistory.Valid() || !impl->insertHistory.Valid() ||
        !impl->upsertNotice.Valid() || !impl->failureBeside.Valid()) {
        status = StatusOf(sqlite3_errcode(db));
        return nullptr;
    }

    try {
        impl->thread = std::thread([raw = impl.get()] { raw->WriterLoop(); });
    } catch (const std::system_error&) {
        status = OpenStatus::CannotOpen;
        return nullptr;
    }
    status = OpenStatus::Opened;
    return std::unique_ptr<ResultsStore>(new ResultsStore(std::move(impl)));
}

ResultsStore::ResultsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ResultsStore::~ResultsStore() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void ResultsStore::Impl::WriterLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) break;  // stopping, and everything is written
        std::deque<Job> jobs;
        jobs.swap(queue);
        const bool write = writing;
        lock.unlock();

        std::string error;
        const bool failed = write && !WriteBatch(jobs, error);
        if (failed && onWriteError) onWriteError(error);

        lock.lock();
        if (failed) writing = false;
        writtenCount += jobs.size();
        written.notify_all();
    }
}

bool ResultsStore::Impl::WriteBatch(std::deque<Job>& jobs, std::string& error) {
    sqlite3* db = writer.db;
    // One transaction per batch: rows that finish together share one commit.
    bool ok = Exec(db, "BEGIN IMMEDIATE");
    for (const Job& job : jobs) {
        if (!ok) break;
        if (const auto* result = std::get_if<StoredResult>(&job)) {
            ok = WriteResult(*result);
        } else if (const auto* notice = std::get_if<NoticeRecord>(&job)) {
            ok = WriteNotice(*notice);
        } else {
            ok = WriteFailureBeside(std::get<FailureBeside>(job).shown);
        }
    }
    if (ok) ok = Exec(db, "COMMIT");
    if (!ok) {
        error = sqlite3_errmsg(db);
        Exec(db, "ROLLBACK");
    }
    return ok;
}

bool ResultsStore::Impl::WriteResult(const StoredResult& r) {
    Statement& s = upsertResult;
    s.Reset();
    s.Bind(1, r.number);
    s.Bind(2, r.cells.carrier);
    s.Bind(3, r.cells.firstTime);
    s.Bind(4, r.cells.firstContent);
    s.Bind(5, r.cells.lastTime);
    s.Bind(6, r.cells.lastContent);
    s.Bind(7, r.cells.status);
    s.Bind(8, r.cells.route);
    s.Bind(9, static_cast<std::int64_t>(r.textColour));
    s.Bind(10, static_cast<std::int64_t>(r.background));
    s.Bind(11, std::int64_t{r.coloured ? 1 : 0});
    s.Bind(12, r.queriedAt);
    s.Bind(13, std::int64_t{r.succeeded ? 1 : 0});
    s.Bind(14, r.reason);
    s.Bind(15, r.failedAt);
    s.Bind(16, r.failureReason);
    const bool stored = s.Step() == SQLITE_DONE;
    s.Reset();
    if (!stored) return false;
    // Failures say nothing about the parcel: only answers make history.
    if (!r.succeeded) return true;

    Statement& last = lastHistory;
    last.Reset();
    last.Bind(1, r.number);
    const int rc = last.Step();
    bool changed = true;
    if (rc == SQLITE_ROW) {
        changed = last.Blob(0) != r.cells.status || last.Blob(1) != r.cells.lastTime ||
                  last.Blob(2) != r.cells.lastContent;
    }
    last.Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    if (!changed) return true;

    Statement& insert = insertHistory;
    insert.Reset();
    insert.Bind(1, r.number);
    insert.Bind(2, r.cells.status);
    insert.Bind(3, r.cells.lastTime);
    insert.Bind(4, r.cells.lastContent);
    insert.Bind(5, r.queriedAt);
    const bool added = insert.Step() == SQLITE_DONE;
    insert.Reset();
    return added;
}

bool ResultsStore::Impl::WriteFailureBeside(const StoredResult& shown) {
    Statement& s = failureBeside;
    s.Reset();
    s.Bind(1, shown.number);
    s.Bind(2, shown.failedAt);
    s.Bind(3, shown.failureReason);
    const bool stepped = s.Step() == SQLITE_DONE;
    s.Reset();
    if (!stepped) return false;
    if (sqlite3_changes(writer.db) > 0) return true;
    // No good result stored for the number: the one the table shows becomes it.
    return WriteResult(shown);
}

bool ResultsStore::Impl::WriteNotice(const NoticeRecord& notice) {
    Statement& s = upsertNotice;
    s.Reset();
    s.Bind(1, notice.number);
    s.Bind(2, notice.notice);
    const bool stored = s.Step() == SQLITE_DONE;
    s.Reset();
    return stored;
}

void ResultsStore::Record(StoredResult result) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->writing) return;
        impl_->queue.emplace_back(std::move(result));
        ++impl_->queuedCount;
    }
    impl_->wake.notify_one();
}

void ResultsStore::RecordFailureBeside(StoredResult shown, std::int64_t failedAt,
                                       std::string reason) {
    shown.succeeded = true;
    shown.reason.clear();
    shown.failedAt = failedAt;
    shown.failureReason = std::move(reason);
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->writing) return;
        impl_->queue.emplace_back(FailureBeside{std::move(shown)});
        ++impl_->queuedCount;
    }
    impl_->wake.notify_one();
}

void ResultsStore::RecordNotice(NoticeRecord notice) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->writing) return;
        impl_->queue.emplace_back(std::move(notice));
        ++impl_->queuedCount;
    }
    impl_->wake.notify_one();
}

bool ResultsStore::Writing() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->writing;
}

bool ResultsStore::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    const std::uint64_t target = impl_->queuedCount;
    return impl_->written.wait_for(lock, timeout, [&] { return impl_->writtenCount >= target; });
}

std::unique_ptr<ResultsStore::Cursor> ResultsStore::ReadResults() {
    return std::make_unique<ResultCursor>(impl_->reader.db);
}

bool ResultsStore::Find(const std::string& number, StoredResult& result) {
    Statement s(
        impl_->reader.db,
        (std::string("SELECT ") + kResultColumns + " FROM results WHERE number=?1").c_str());
    if (!s.Valid()) return false;
    s.Bind(1, number);
    if (s.Step() != SQLITE_ROW) return false;
    ResultCursor::Read(s, result);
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
        entries.push_back(HistoryEntry{s.Blob(0), s.Blob(1), s.Blob(2), s.Int(3)});
    }
    return entries;
}

std::vector<NoticeRecord> ResultsStore::Notices() {
    std::vector<NoticeRecord> notices;
    Statement s(impl_->reader.db, "SELECT number, notice FROM notices");
    if (!s.Valid()) return notices;
    while (s.Step() == SQLITE_ROW) notices.push_back(NoticeRecord{s.Blob(0), s.Blob(1)});
    return notices;
}

const char* OpenStatusText(OpenStatus status) {
    switch (status) {
        case OpenStatus::Opened:
            return "已打开";
        case OpenStatus::CannotOpen:
            return "无法打开或读取";
        case OpenStatus::NotDatabase:
            return "不是查询结果数据库";
        case OpenStatus::Corrupt:
            return "文件已损坏";
        case OpenStatus::Locked:
            return "正被其他程序占用";
        case OpenStatus::NewerSchema:
            return "由更新版本的程序创建";
    }
    return "";
}

}  // namespace quillo::store
