// Opening the results store: whose file it is (read without touching it),
// the schema migrations, WAL, and the two connections.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "store/results_store.h"
#include "store/results_store_internal.h"
#include "store/sqlite_file_reader.h"

namespace quillo::store {
namespace {

// How long opening waits for a lock another connection holds before calling
// the file locked.
constexpr int kOpenBusyMilliseconds = 250;
// Writes may wait this long for a reader's checkpoint or another writer.
constexpr int kWriteBusyMilliseconds = static_cast<int>(ResultsStore::kBusyTimeout.count());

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
    // 2 -> 3: since when a stored number is no longer in the list; history
    // cut to its newest changes.
    "CREATE TABLE absent(number BLOB PRIMARY KEY NOT NULL, since INTEGER NOT NULL)"
    "  WITHOUT ROWID;"
    "CREATE INDEX absent_by_since ON absent(since);"
    // Routes in a table of their own: the results stay a few hundred bytes a
    // row, so reading them for the list touches few pages.
    "CREATE TABLE routes(number BLOB PRIMARY KEY NOT NULL, route BLOB NOT NULL) WITHOUT ROWID;"
    "INSERT INTO routes(number, route) SELECT number, route FROM results WHERE length(route) > 0;"
    "UPDATE results SET route = NULL;"
    // History keyed by number and a count per number: no separate index,
    // and only the newest 50 changes of a number.
    "CREATE TABLE history3(number BLOB NOT NULL, id INTEGER NOT NULL, status BLOB,"
    "  latest_time BLOB, latest_content BLOB, seen_at INTEGER, PRIMARY KEY(number, id))"
    "  WITHOUT ROWID;"
    "INSERT INTO history3 SELECT number, id, status, latest_time, latest_content, seen_at FROM"
    "  (SELECT *, row_number() OVER (PARTITION BY number ORDER BY id DESC) AS newer"
    "   FROM history) WHERE newer <= 50;"
    "DROP TABLE history;"
    "ALTER TABLE history3 RENAME TO history;",
    // 3 -> 4: a failed query beside the good result it left in place.
    ("ALTER TABLE results ADD COLUMN failed_at INTEGER;"
     "ALTER TABLE results ADD COLUMN failure_reason BLOB;"),
};
static_assert(ResultsStore::kHistoryLimit == 50);

// Schema versions written before the files carried kApplicationId: such a
// file is ours only when its schema is, entry for entry and word for word,
// what the migrations up to its version create.
constexpr int kLastUnmarkedVersion = 2;
static_assert(std::size(kMigrations) == ResultsStore::kSchemaVersion);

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

// Reads PRAGMA user_version; the SQLite result code on failure.
int ReadVersion(sqlite3* db, int& version) {
    Statement statement(db, "PRAGMA user_version");
    if (!statement.Valid()) return sqlite3_errcode(db);
    const int rc = statement.Step();
    if (rc != SQLITE_ROW) return rc;
    version = static_cast<int>(statement.Int(0));
    return SQLITE_OK;
}

// A schema entry with its SQL text's spaces and line breaks left out: the
// same tables written with other spacing compare equal.
std::string WithoutSpaces(const std::string& entry) {
    std::string out;
    out.reserve(entry.size());
    for (const char c : entry) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

std::set<std::string> WithoutSpaces(const std::set<std::string>& schema) {
    std::set<std::string> out;
    for (const std::string& entry : schema) out.insert(WithoutSpaces(entry));
    return out;
}

// The schema entries the migrations up to `version` create, as a file
// written by them holds them (spaces left out): made once in a database in
// memory.
const std::set<std::string>& SchemaOfVersion(int version) {
    static const auto schemas = [] {
        std::vector<std::set<std::string>> all(kLastUnmarkedVersion + 1);
        for (int v = 1; v <= kLastUnmarkedVersion; ++v) {
            Connection connection;
            if (sqlite3_open_v2(":memory:", &connection.db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK) {
                continue;
            }
            bool made = true;
            for (int step = 0; made && step < v; ++step)
                made = Exec(connection.db, kMigrations[step]);
            Statement schema(connection.db, "SELECT type, name, sql FROM sqlite_schema");
            while (made && schema.Valid() && schema.Step() == SQLITE_ROW) {
                all[v].insert(
                    WithoutSpaces(SchemaEntry(schema.Blob(0), schema.Blob(1), schema.Blob(2))));
            }
        }
        return all;
    }();
    return schemas[version];
}

// Whether an existing database is ours to open: Opened when it is.
OpenStatus Classify(const SqliteFileIdentity& identity) {
    if (identity.applicationId == ResultsStore::kApplicationId) {
        // No version of ours is negative: a damaged header.
        if (identity.userVersion < 0) return OpenStatus::Corrupt;
        return identity.userVersion > ResultsStore::kSchemaVersion ? OpenStatus::NewerSchema
                                                                   : OpenStatus::Opened;
    }
    if (identity.applicationId != 0) return OpenStatus::Foreign;
    // Empty and never given a version: becomes ours. A version without a
    // table is another program's mark.
    if (identity.schema.empty()) {
        return identity.userVersion == 0 ? OpenStatus::Opened : OpenStatus::Foreign;
    }
    if (identity.userVersion >= 1 && identity.userVersion <= kLastUnmarkedVersion &&
        WithoutSpaces(identity.schema) == SchemaOfVersion(static_cast<int>(identity.userVersion))) {
        return OpenStatus::Opened;  // written by a build before the mark
    }
    return OpenStatus::Foreign;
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

}  // namespace

std::unique_ptr<ResultsStore> ResultsStore::Open(
    const std::string& path, OpenStatus& status,
    std::function<void(const std::string&)> onWriteError) {
    status = OpenStatus::CannotOpen;
    if (!HeaderLooksRight(path, status)) return nullptr;
    // A new store is the user's alone. SQLite gives the -wal and -shm files
    // the mode of the database file, so creating it first covers them too.
    const int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created >= 0) ::close(created);

    // An existing database is read first without touching it: another
    // program's file stays exactly as it is, journal mode included.
    // Its bytes (and the committed part of its log) are read by hand: no
    // SQLite connection, so no lock, no -shm and no journal change.
    std::error_code error;
    const bool existed = created < 0 && std::filesystem::exists(path, error);
    if (existed) {
        SqliteFileIdentity identity;
        switch (ReadSqliteFileIdentity(path, identity)) {
            case SqliteFileRead::Read:
                break;
            case SqliteFileRead::CannotRead:
                status = OpenStatus::CannotOpen;
                return nullptr;
            case SqliteFileRead::NotDatabase:
                status = OpenStatus::NotDatabase;
                return nullptr;
            case SqliteFileRead::Corrupt:
                status = OpenStatus::Corrupt;
                return nullptr;
        }
        status = Classify(identity);
        if (status != OpenStatus::Opened) return nullptr;
        status = OpenStatus::CannotOpen;
    }

    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->onWriteError = std::move(onWriteError);
    int code = SQLITE_OK;
    if (!OpenConnection(path, impl->writer, kOpenBusyMilliseconds, code)) {
        status = StatusOf(code);
        return nullptr;
    }
    sqlite3* db = impl->writer.db;

    // A lock another program holds shows here, before anything is written.
    int version = 0;
    code = ReadVersion(db, version);
    if (code != SQLITE_OK) {
        status = StatusOf(code);
        return nullptr;
    }
    if (version == 0) Exec(db, "PRAGMA auto_vacuum=INCREMENTAL");  // before the first table
    {
        // Without shared memory SQLite stays in its old journal mode and says
        // so; the store then stays off rather than run without WAL.
        Statement wal(db, "PRAGMA journal_mode=WAL");
        code = wal.Valid() ? wal.Step() : sqlite3_errcode(db);
        if (code != SQLITE_ROW) {
            status = StatusOf(code);
            return nullptr;
        }
        if (wal.Blob(0) != "wal") {
            status = OpenStatus::NoWal;
            wal = Statement();
            sqlite3_close_v2(impl->writer.db);
            impl->writer.db = nullptr;
            if (!existed) std::filesystem::remove(path, error);
            return nullptr;
        }
    }
    if (!Exec(db, "PRAGMA synchronous=NORMAL", &code) || !Exec(db, "BEGIN IMMEDIATE", &code)) {
        status = StatusOf(code);
        return nullptr;
    }
    // Read again under the write lock: another program may have changed it.
    std::int64_t applicationId = 0;
    {
        Statement application(db, "PRAGMA application_id");
        code = application.Valid() ? application.Step() : sqlite3_errcode(db);
        if (code == SQLITE_ROW) applicationId = application.Int(0), code = SQLITE_OK;
    }
    if (code == SQLITE_OK) code = ReadVersion(db, version);
    bool migrated = code == SQLITE_OK && version >= 0 && version <= kSchemaVersion &&
                    (applicationId == 0 || applicationId == kApplicationId);
    for (int step = version; migrated && step < kSchemaVersion; ++step) {
        migrated = Exec(db, kMigrations[step], &code);
    }
    if (migrated && version < kSchemaVersion) {
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        migrated = Exec(db, setVersion.c_str(), &code);
    }
    if (migrated && applicationId == 0) {
        const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId);
        migrated = Exec(db, mark.c_str(), &code);
    }
    if (!migrated || !Exec(db, "COMMIT", &code)) {
        Exec(db, "ROLLBACK");
        status = version > kSchemaVersion                                ? OpenStatus::NewerSchema
                 : applicationId != 0 && applicationId != kApplicationId ? OpenStatus::Foreign
                                                                         : StatusOf(code);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kWriteBusyMilliseconds);

    if (!OpenConnection(path, impl->reader, kWriteBusyMilliseconds, code)) {
        status = StatusOf(code);
        return nullptr;
    }

    if (!impl->PrepareWrites()) {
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
        case OpenStatus::Foreign:
            return "是其他程序的数据库";
        case OpenStatus::NoWal:
            return "所在的文件系统不支持共享内存（WAL）";
    }
    return "";
}

}  // namespace quillo::store
