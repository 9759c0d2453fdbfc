#include "store/results_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quillo::store {
namespace {

// The default VFS wrapped for tests: it can hide shared memory (as a file
// system without it does) or fail every write with a given code.
class TestVfs {
public:
    TestVfs() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "quillo-test";
        vfs_.xOpen = &TestVfs::Open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~TestVfs() {
        sqlite3_vfs_unregister(&vfs_);
        failWrites_ = 0;
        noSharedMemory_ = false;
    }
    static void HideSharedMemory(bool hide) { noSharedMemory_ = hide; }
    static void FailWrites(int code) { failWrites_ = code; }

private:
    // The wrapped copies of one of the base VFS's method tables (it has one
    // per kind of file).
    struct Methods {
        const sqlite3_io_methods* base = nullptr;
        sqlite3_io_methods withShm{};
        sqlite3_io_methods withoutShm{};
    };

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        const int rc = base_->xOpen(base_, name, file, flags, out);
        if (rc != SQLITE_OK || file->pMethods == nullptr) return rc;
        static std::mutex mutex;
        static std::list<Methods> tables;
        std::lock_guard lock(mutex);
        auto found = std::find_if(tables.begin(), tables.end(),
                                  [file](const Methods& m) { return m.base == file->pMethods; });
        if (found == tables.end()) {
            Methods& m = tables.emplace_back();
            m.base = file->pMethods;
            m.withShm = *m.base;
            m.withShm.xWrite = &TestVfs::Write;
            baseWrite_ = m.base->xWrite;  // the same for every kind of file
            m.withoutShm = m.withShm;
            m.withoutShm.iVersion = 1;
            m.withoutShm.xShmMap = nullptr;
            m.withoutShm.xShmLock = nullptr;
            m.withoutShm.xShmBarrier = nullptr;
            m.withoutShm.xShmUnmap = nullptr;
            found = std::prev(tables.end());
        }
        file->pMethods = noSharedMemory_ ? &found->withoutShm : &found->withShm;
        return rc;
    }
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
        if (const int code = failWrites_.load()) return code;
        return baseWrite_(file, data, amount, offset);
    }

    sqlite3_vfs vfs_{};
    static inline sqlite3_vfs* base_ = nullptr;
    static inline int (*baseWrite_)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;
    static inline std::atomic<bool> noSharedMemory_{false};
    static inline std::atomic<int> failWrites_{0};
};

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ResultsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillo-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "results.db").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<ResultsStore> Open(OpenStatus* status = nullptr) {
        OpenStatus got = OpenStatus::CannotOpen;
        auto store = ResultsStore::Open(path_, got);
        if (status) *status = got;
        return store;
    }

    std::string FileBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const std::string& bytes) const {
        std::ofstream(path_, std::ios::binary) << bytes;
    }

    // Runs `sql` on the file with a plain connection of its own.
    void RunSql(const std::string& sql) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    static StoredResult Result(const std::string& number, const std::string& status,
                               const std::string& lastTime, std::int64_t queriedAt,
                               bool succeeded = true) {
        StoredResult r;
        r.number = number;
        r.cells = {"carrier", "2024-01-01 08:00:00", "first", lastTime, "last " + status, status,
                   "route[x]"};
        r.textColour = 0x0000FF;
        r.background = 0xFF000000;
        r.coloured = true;
        r.queriedAt = queriedAt;
        r.succeeded = succeeded;
        if (!succeeded) r.reason = "\xcd\xf8\xc2\xe7";  // GBK bytes
        return r;
    }

    // An integer PRAGMA of the file, read with a connection of its own.
    std::int64_t Pragma(const char* name) const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        std::int64_t value = -1;
        if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }
    std::int64_t ApplicationId() const { return Pragma("application_id"); }

    std::map<std::string, StoredResult> ReadAll(ResultsStore& store) {
        std::map<std::string, StoredResult> all;
        auto cursor = store.ReadResults();
        StoredResult r;
        while (cursor->Next(r)) all[r.number] = r;
        EXPECT_FALSE(cursor->Failed());
        return all;
    }

    void ForeignLogWithUnfinishedWrite();

    fs::path dir_;
    std::string path_;
};

TEST_F(ResultsStoreTest, KeepsResultsHistoryAndNoticesAcrossReopen) {
    // GBK and bytes that are not valid GBK or UTF-8 come back unchanged,
    // NUL bytes and empty cells included.
    const std::string oddNumber = std::string("\xb2\xe2\x81\x00\xff", 5);
    {
        auto store = Open();
        ASSERT_TRUE(store);
        store->Record(Result("A1", "transit", "2024-01-02 10:00:00", 100));
        store->Record(Result("A1", "transit", "2024-01-02 10:00:00", 200));  // same: no history
        store->Record(Result("A1", "transit", "2024-01-03 09:00:00", 300));  // new record
        store->Record(Result("A1", "signed", "2024-01-03 09:00:00", 400));   // new status
        store->Record(Result("A1", "signed", "2024-01-03 09:00:00", 500, false));  // failure
        StoredResult odd = Result(oddNumber, "", "", 600);
        odd.cells.route.clear();
        odd.coloured = false;
        store->Record(odd);
        store->RecordNotice({"A1", "notice one"});
        store->RecordNotice({"A1", "notice two"});
        ASSERT_TRUE(store->Flush(10s));
    }
    auto store = Open();
    ASSERT_TRUE(store);
    const auto all = ReadAll(*store);
    ASSERT_EQ(all.size(), 2u);

    const StoredResult& a1 = all.at("A1");
    EXPECT_FALSE(a1.succeeded);  // the last answer wins
    EXPECT_EQ(a1.reason, "\xcd\xf8\xc2\xe7");
    EXPECT_EQ(a1.queriedAt, 500);
    EXPECT_EQ(a1.cells.status, "signed");
    EXPECT_EQ(a1.cells.route, "route[x]");
    EXPECT_EQ(a1.textColour, 0x0000FFu);
    EXPECT_EQ(a1.background, 0xFF000000u);
    EXPECT_TRUE(a1.coloured);

    const StoredResult& odd = all.at(oddNumber);
    EXPECT_EQ(ApplicationId(), ResultsStore::kApplicationId);
    EXPECT_TRUE(odd.cells.route.empty());
    EXPECT_FALSE(odd.coloured);

    const std::vector<HistoryEntry> history = store->History("A1");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].seenAt, 100);
    EXPECT_EQ(history[1].latestTime, "2024-01-03 09:00:00");
    EXPECT_EQ(history[1].status, "transit");
    EXPECT_EQ(history[2].status, "signed");
    EXPECT_EQ(history[2].seenAt, 400);
    EXPECT_TRUE(store->History("nothing").empty());

    const std::vector<NoticeRecord> notices = store->Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].notice, "notice two");

    StoredResult found;
    EXPECT_TRUE(store->Find(oddNumber, found));
    EXPECT_EQ(found.number, oddNumber);
    EXPECT_FALSE(store->Find("A2", found));
}

TEST_F(ResultsStoreTest, ANewStoreAndItsLogFilesAreTheOwnersAlone) {
    // The stored results are the user's: whatever the umask, the file and
    // SQLite's -wal and -shm beside it are readable by the owner only.
    const mode_t oldMask = ::umask(022);
    {
        auto store = Open();
        ASSERT_TRUE(store);
        store->Record(Result("A1", "transit", "2024-01-02 10:00:00", 100));
        ASSERT_TRUE(store->Flush(5s));
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat info {};
            const std::string file = path_ + suffix;
            ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
            EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
        }
    }
    ::umask(oldMask);
}

TEST_F(ResultsStoreTest, MigratesAnOlderSchemaKeepingItsRows) {
    // A file of schema 1: results and history, no notices table.
    RunSql(
        "CREATE TABLE results(number BLOB PRIMARY KEY NOT NULL, carrier BLOB, first_time BLOB,"
        " first_content BLOB, last_time BLOB, last_content BLOB, status BLOB, route BLOB,"
        " text_colour INTEGER, background INTEGER, coloured INTEGER, queried_at INTEGER,"
        " succeeded INTEGER, reason BLOB) WITHOUT ROWID;"
        "CREATE TABLE history(id INTEGER PRIMARY KEY, number BLOB NOT NULL, status BLOB,"
        " latest_time BLOB, latest_content BLOB, seen_at INTEGER);"
        "CREATE INDEX history_by_number ON history(number, id);"
        "INSERT INTO results VALUES(x'4f4c44', x'63', x'', x'', x'', x'', x'6f6b', x'',"
        " 255, 4278190080, 1, 42, 1, x'');"
        "INSERT INTO history(number, status, latest_time, latest_content, seen_at)"
        " VALUES(x'4f4c44', x'6f6b', x'', x'', 42);"
        "PRAGMA user_version=1;");
    auto store = Open();
    ASSERT_TRUE(store);
    StoredResult old;
    ASSERT_TRUE(store->Find("OLD", old));
    EXPECT_EQ(old.cells.status, "ok");
    EXPECT_EQ(old.queriedAt, 42);
    EXPECT_EQ(store->History("OLD").size(), 1u);
    EXPECT_EQ(ApplicationId(), ResultsStore::kApplicationId);  // ours from now on
    EXPECT_EQ(old.failedAt, 0);
    store->RecordNotice({"OLD", "n"});
    // The migrated row takes a failure beside it.
    store->RecordFailureBeside(old, 77, "why");
    ASSERT_TRUE(store->Flush(10s));
    EXPECT_EQ(store->Notices().size(), 1u);
    ASSERT_TRUE(store->Find("OLD", old));
    EXPECT_EQ(old.cells.status, "ok");
    EXPECT_EQ(old.queriedAt, 42);
    EXPECT_EQ(old.failedAt, 77);
    EXPECT_EQ(old.failureReason, "why");
    store.reset();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), ResultsStore::kSchemaVersion);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A file of the previous schema (routes apart, application id set, no
// failure columns) gains the failure columns and keeps its rows and routes.
TEST_F(ResultsStoreTest, MigratesTheSchemaBeforeFailuresWereKept) {
    {
        auto store = Open();
        ASSERT_TRUE(store);
        StoredResult r = Result("PREV", "transit", "2024-01-02 10:00:00", 500);
        r.cells.route = "a -> b";
        store->Record(r);
        ASSERT_TRUE(store->Flush(10s));
    }
    RunSql(
        "ALTER TABLE results DROP COLUMN failed_at;"
        "ALTER TABLE results DROP COLUMN failure_reason;"
        "PRAGMA user_version=3;");
    auto store = Open();
    ASSERT_TRUE(store);
    StoredResult found;
    ASSERT_TRUE(store->Find("PREV", found));
    EXPECT_EQ(found.cells.status, "transit");
    EXPECT_EQ(found.cells.route, "a -> b");
    EXPECT_EQ(found.failedAt, 0);
    EXPECT_EQ(store->History("PREV").size(), 1u);
    store->RecordFailureBeside(found, 900, "timeout");
    ASSERT_TRUE(store->Flush(10s));
    ASSERT_TRUE(store->Find("PREV", found));
    EXPECT_EQ(found.queriedAt, 500);
    EXPECT_EQ(found.failedAt, 900);
    EXPECT_EQ(found.failureReason, "timeout");
    EXPECT_EQ(ApplicationId(), ResultsStore::kApplicationId);
}

// A failed query never replaces a good result: it is kept beside it until
// the next answer, across a reopen, and makes no history.
TEST_F(ResultsStoreTest, AFailureIsRecordedBesideTheGoodResultNeverOverIt) {
    const std::string reason = "\xcd\xf8\xc2\xe7";
    {
        auto store = Open();
        ASSERT_TRUE(store);
        store->Record(Result("GOOD", "signed", "2024-01-03 09:00:00", 100));
        store->Record(Result("FAILED", "", "", 100, false));
        // What the table shows differs from what is stored: the store keeps its own.
        StoredResult shown = Result("GOOD", "shown", "2024-01-04 09:00:00", 150);
        store->RecordFailureBeside(shown, 200, reason);
        store->RecordFailureBeside(Result("GOOD", "shown", "", 150), 250, reason + "2");
        // Nothing good stored: the result the table shows is kept, with the failure.
        store->RecordFailureBeside(Result("NEW", "transit", "2024-01-02 10:00:00", 120), 300,
                                   reason);
        store->RecordFailureBeside(Result("FAILED", "transit", "2024-01-02 10:00:00", 130), 310,
                                   reason);
        ASSERT_TRUE(store->Flush(10s));
    }
    auto store = Open();
    ASSERT_TRUE(store);
    auto all = ReadAll(*store);
    ASSERT_EQ(all.size(), 3u);
    const StoredResult& good = all.at("GOOD");
    EXPECT_TRUE(good.succeeded);
    EXPECT_EQ(good.cells.status, "signed");
    EXPECT_EQ(good.cells.lastTime, "2024-01-03 09:00:00");
    EXPECT_EQ(good.queriedAt, 100);
    EXPECT_EQ(good.textColour, 0x0000FFu);
    EXPECT_EQ(good.failedAt, 250);
    EXPECT_EQ(good.failureReason, reason + "2");
    EXPECT_EQ(store->History("GOOD").size(), 1u);
    for (const char* number : {"NEW", "FAILED"}) {
        SCOPED_TRACE(number);
        const StoredResult& kept = all.at(number);
        EXPECT_TRUE(kept.succeeded);
        EXPECT_TRUE(kept.reason.empty());
        EXPECT_EQ(kept.cells.status, "transit");
        EXPECT_EQ(kept.failureReason, reason);
    }
    EXPECT_EQ(all.at("NEW").queriedAt, 120);
    EXPECT_EQ(all.at("NEW").failedAt, 300);

    // The next answer is the result again, with no failure beside it.
    store->Record(Result("GOOD", "signed", "2024-01-05 09:00:00", 400));
    ASSERT_TRUE(store->Flush(10s));
    StoredResult found;
    ASSERT_TRUE(store->Find("GOOD", found));
    EXPECT_EQ(found.failedAt, 0);
    EXPECT_TRUE(found.failureReason.empty());
    EXPECT_EQ(found.queriedAt, 400);
}

// A file that is not ours to write is refused and left byte for byte as it was.
TEST_F(ResultsStoreTest, RefusesForeignDamagedNewerAndLockedFilesWithoutTouchingThem) {
    struct Case {
        const char* name;
        std::function<void()> make;
        OpenStatus expected;
    };
    const std::vector<Case> cases = {
        {"text file", [&] { WriteFile("number,status\r\n123,ok\r\n"); }, OpenStatus::NotDatabase},
        {"short file", [&] { WriteFile("SQLite"); }, OpenStatus::NotDatabase},
        {"damaged first page",
         [&] {
             {
                 auto store = Open();
                 ASSERT_TRUE(store);
             }
             std::string bytes = FileBytes(path_);
             ASSERT_GT(bytes.size(), 4096u);
             for (size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             WriteFile(bytes);
             fs::remove(path_ + "-wal");
             fs::remove(path_ + "-shm");
         },
         OpenStatus::Corrupt},
        {"newer schema",
         [&] {
             RunSql("CREATE TABLE future(x); PRAGMA user_version=99; PRAGMA application_id=" +
                    std::to_string(ResultsStore::kApplicationId));
         },
         OpenStatus::NewerSchema},
        // Another program's databases: refused before anything is written,
        // their journal mode included.
        {"foreign tables", [&] { RunSql("CREATE TABLE contacts(name, phone);"); },
         OpenStatus::Foreign},
        {"foreign with a results table of its own",
         [&] { RunSql("CREATE TABLE results(id INTEGER PRIMARY KEY, score REAL);"); },
         OpenStatus::Foreign},
        {"foreign with our table names but another version",
         [&] {
             RunSql(
                 "CREATE TABLE results(a); CREATE TABLE history(b);"
                 " CREATE INDEX history_by_number ON history(b); PRAGMA user_version=7;");
         },
         OpenStatus::Foreign},
        {"foreign in WAL mode",
         [&] {
             RunSql(
                 "PRAGMA journal_mode=WAL; CREATE TABLE results(x); INSERT INTO results "
                 "VALUES(1);");
         },
         OpenStatus::Foreign},
        {"another application id, no tables", [&] { RunSql("PRAGMA application_id=1234;"); },
         OpenStatus::Foreign},
        {"our early table names with another program's columns",
         [&] {
             RunSql(
                 "CREATE TABLE results(id INTEGER PRIMARY KEY, score REAL);"
                 " CREATE TABLE history(person, visited);"
                 " CREATE INDEX history_by_number ON history(person); PRAGMA user_version=1;");
         },
         OpenStatus::Foreign},
        {"no tables but a version of its own", [&] { RunSql("PRAGMA user_version=7;"); },
         OpenStatus::Foreign},
        {"foreign in WAL mode, its log holding an unfinished write",
         [&] { ForeignLogWithUnfinishedWrite(); }, OpenStatus::Foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path_ + suffix);
        c.make();
        const std::string before = FileBytes(path_);
        const bool hadLog = fs::exists(path_ + "-wal");
        const std::string logBefore = FileBytes(path_ + "-wal");
        OpenStatus status = OpenStatus::Opened;
        EXPECT_FALSE(Open(&status));
        EXPECT_EQ(status, c.expected);
        // Compared whole, not printed: the files are megabytes.
        EXPECT_TRUE(FileBytes(path_) == before);
        EXPECT_EQ(fs::exists(path_ + "-wal"), hadLog);
        EXPECT_TRUE(FileBytes(path_ + "-wal") == logBefore);
        EXPECT_FALSE(fs::exists(path_ + "-shm"));
        EXPECT_FALSE(fs::exists(path_ + "-journal"));
        EXPECT_NE(std::string(OpenStatusText(status)), "");
    }
}

// The database and log another program left when it died in the middle of
// a write: its tables committed, then pages of an unfinished transaction
// spilled into the log; no -shm, as after a reboot.
void ResultsStoreTest::ForeignLogWithUnfinishedWrite() {
    const std::string source = (dir_ / "other.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           " PRAGMA cache_size=2; CREATE TABLE notes(t);"
                           " INSERT INTO notes VALUES('kept'); BEGIN;"
                           " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                           "   WHERE i < 2000) INSERT INTO notes SELECT randomblob(300) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    fs::copy_file(source, path_);
    fs::copy_file(source + "-wal", path_ + "-wal");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::remove(source);
    // The log ends in frames no commit closes.
    const std::string log = FileBytes(path_ + "-wal");
    ASSERT_GT(log.size(), 100u * 4096u);
}

// Whose file it is is read by hand: damaged schema pages and a damaged log
// are refused or opened, never read past (run under the address sanitizer).
TEST_F(ResultsStoreTest, DamagedSchemaBytesAndLogsAreNeverReadPast) {
    {
        auto store = Open();
        ASSERT_TRUE(store);
        store->Record(Result("A", "s", "", 1));
        ASSERT_TRUE(store->Flush(10s));
    }
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(path_ + suffix);
    const std::string good = FileBytes(path_);
    ASSERT_GE(good.size(), 4096u);
    for (std::size_t at = 16; at < 4096; at += 11) {
        for (const unsigned char value : {0x00, 0xFF, 0x05, 0x0D, 0x81}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(value);
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_ + suffix);
            WriteFile(bytes);
            OpenStatus status = OpenStatus::Opened;
            auto store = Open(&status);
            EXPECT_EQ(store != nullptr, status == OpenStatus::Opened) << at;
        }
    }
    // A log cut short or scribbled on: only its intact committed frames count.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_ + suffix);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           " CREATE TABLE notes(t); INSERT INTO notes VALUES('kept');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string main = FileBytes(path_);
    const std::string log = FileBytes(path_ + "-wal");
    sqlite3_close_v2(other);
    ASSERT_GT(log.size(), 32u);
    for (std::size_t at = 0; at < log.size(); at += log.size() / 97 + 1) {
        for (const bool cut : {false, true}) {
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_ + suffix);
            WriteFile(main);
            std::string bytes = log;
            if (cut) {
                bytes.resize(at);
            } else {
                bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
            }
            std::ofstream(path_ + "-wal", std::ios::binary) << bytes;
            OpenStatus status = OpenStatus::Opened;
            auto store = Open(&status);
            EXPECT_EQ(store != nullptr, status == OpenStatus::Opened) << at;
        }
    }
}

TEST_F(ResultsStoreTest, ALockedFileIsReportedAndKept) {
    {
        auto store = Open();
        ASSERT_TRUE(store);
    }
    // Another program holds the file's write lock (rollback journal, exclusive).
    RunSql("PRAGMA journal_mode=DELETE;");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                           " INSERT INTO notices VALUES(x'01', x'02');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string before = FileBytes(path_);
    OpenStatus status = OpenStatus::Opened;
    EXPECT_FALSE(Open(&status));
    EXPECT_EQ(status, OpenStatus::Locked);
    EXPECT_EQ(FileBytes(path_), before);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Free again: it opens.
    EXPECT_TRUE(Open(&status));
}

TEST_F(ResultsStoreTest, ManyThreadsRecordWithoutLosingRows) {
    auto store = Open();
    ASSERT_TRUE(store);
    constexpr int kThreads = 8;
    constexpr int kRows = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kRows; ++i) {
                store->Record(Result("T" + std::to_string(t) + "-" + std::to_string(i % 50),
                                     "s" + std::to_string(i / 50), "", i));
                if (i % 40 == 0) store->RecordNotice({"T" + std::to_string(t), "n"});
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(store->Flush(30s));
    EXPECT_TRUE(store->Writing());
    EXPECT_EQ(ReadAll(*store).size(), static_cast<size_t>(kThreads * 50));
    // Four statuses per number, one history entry each.
    EXPECT_EQ(store->History("T3-7").size(), 4u);
    EXPECT_EQ(store->Notices().size(), static_cast<size_t>(kThreads));
}

// kill -9 while rows are being written: the file opens again and holds every
// row whose write had finished.
// A burst far beyond the waiting limit, from several threads, while nothing
// else holds the file: the producers wait for the writer, nothing is dropped.
TEST_F(ResultsStoreTest, ABurstBeyondTheWaitingLimitWaitsAndLosesNothing) {
    auto store = Open();
    ASSERT_TRUE(store);
    std::atomic<int> told{0};
    store->OnResultsLost([&](std::uint64_t) { ++told; });
    store->SetWaitingLimit(16);
    constexpr int kThreads = 4;
    constexpr int kRows = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kRows; ++i) {
                store->Record(Result("B" + std::to_string(t) + "-" + std::to_string(i), "s", "", i));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(store->Flush(60s));
    EXPECT_EQ(store->LostCount(), 0u);
    EXPECT_EQ(told.load(), 0);
    const auto all = ReadAll(*store);
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kRows));
    EXPECT_EQ(all.count("B0-0"), 1u);
    EXPECT_EQ(all.count("B3-1499"), 1u);
}

TEST_F(ResultsStoreTest, AKilledWriterLosesNoFinishedRow) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        OpenStatus status;
        auto store = ResultsStore::Open(path_, status);
        if (!store) ::_exit(2);
        for (int i = 0;; ++i) {
            store->Record(Result("K" + std::to_string(i), "s", "", i));
            if (!store->Flush(10s)) ::_exit(3);
            if (::write(pipeFds[1], &i, sizeof i) != sizeof i) ::_exit(4);
        }
    }
    ::close(pipeFds[1]);
    int last = -1;
    int value = 0;
    while (last < 300 && ::read(pipeFds[0], &value, sizeof value) == sizeof value) last = value;
    ::kill(child, SIGKILL);
    int waitStatus = 0;
    ::waitpid(child, &waitStatus, 0);
    while (::read(pipeFds[0], &value, sizeof value) == sizeof value) last = value;
    ::close(pipeFds[0]);
    ASSERT_GE(last, 300);

    auto store = Open();
    ASSERT_TRUE(store);
    const auto all = ReadAll(*store);
    for (int i = 0; i <= last; ++i) EXPECT_TRUE(all.count("K" + std::to_string(i))) << i;
}

// Another program has the database open in WAL mode with pages still in its
// log: neither the file nor its log changes when we refuse it.
TEST_F(ResultsStoreTest, AForeignDatabaseInUseWithItsLogIsLeftAlone) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           " CREATE TABLE notes(t); INSERT INTO notes VALUES('kept');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string before = FileBytes(path_);
    const std::string logBefore = FileBytes(path_ + "-wal");
    ASSERT_FALSE(logBefore.empty());
    OpenStatus status = OpenStatus::Opened;
    EXPECT_FALSE(Open(&status));
    EXPECT_EQ(status, OpenStatus::Foreign);
    EXPECT_EQ(FileBytes(path_), before);
    EXPECT_EQ(FileBytes(path_ + "-wal"), logBefore);
    sqlite3_close(other);
}

TEST_F(ResultsStoreTest, WithoutSharedMemoryTheStoreStaysOffAndLeavesNoFile) {
    TestVfs vfs;
    TestVfs::HideSharedMemory(true);
    OpenStatus status = OpenStatus::Opened;
    EXPECT_FALSE(Open(&status));
    EXPECT_EQ(status, OpenStatus::NoWal);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_NE(std::string(OpenStatusText(status)).find("WAL"), std::string::npos);
}

// Another program holds the write lock longer than the busy time-out: the
// rows wait and are all written once it lets go.
TEST_F(ResultsStoreTest, AFileHeldByAnotherProgramDelaysWritesButLosesNone) {
    auto store = Open();
    ASSERT_TRUE(store);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; INSERT INTO notices VALUES(x'01', x'02');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 20; ++i) store->Record(Result("H" + std::to_string(i), "s", "", i));
    EXPECT_FALSE(store->Flush(ResultsStore::kBusyTimeout + 1s));  // still held
    EXPECT_TRUE(store->Writing());
    store->Record(Result("H20", "s", "", 20));
    ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    EXPECT_TRUE(store->Flush(20s));
    EXPECT_TRUE(store->Writing());
    EXPECT_EQ(ReadAll(*store).size(), 21u);
}

// While another program holds the file, writes wait up to a bound; beyond it
// the oldest give way. Once the writes catch up the loss is told once, with
// its count, and the newest results are the ones kept.
TEST_F(ResultsStoreTest, WaitingWritesAreBoundedAndTheLossIsToldOnceWithItsCount) {
    auto store = Open();
    ASSERT_TRUE(store);
    std::mutex toldMutex;
    std::vector<std::uint64_t> told;
    store->OnResultsLost([&](std::uint64_t lost) {
        std::lock_guard lock(toldMutex);
        told.push_back(lost);
    });
    store->SetWaitingLimit(10);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; INSERT INTO notices VALUES(x'01', x'02');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 50; ++i) store->Record(Result("W" + std::to_string(i), "s", "", i));
    EXPECT_FALSE(store->Flush(200ms));
    {
        std::lock_guard lock(toldMutex);
        EXPECT_TRUE(told.empty());  // not while the file is still held
    }
    ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    store->Flush(20s);  // some were lost: the result says so, or the earlier Flush did
    EXPECT_TRUE(store->Writing());
    const auto all = ReadAll(*store);
    EXPECT_GE(all.size(), 10u);
    EXPECT_LE(all.size(), 20u);
    // The newest are kept. Which of the oldest the writer had already taken
    // in hand before the file was found held depends on its timing (a slow
    // writer takes W0 alone), so only the newest is asserted.
    EXPECT_EQ(all.count("W49"), 1u);
    EXPECT_EQ(store->LostCount(), 50u - all.size());
    // Later losses are not told again.
    store->Record(Result("W50", "s", "", 50));
    EXPECT_TRUE(store->Flush(20s));
    std::lock_guard lock(toldMutex);
    EXPECT_EQ(told, (std::vector<std::uint64_t>{50u - all.size()}));
}

// Rows the file refuses (here a trigger of another program) are written one
// by one: the others are kept, and the loss is told once with its count.
TEST_F(ResultsStoreTest, RowsTheFileRefusesAreCountedAndToldOnce) {
    auto store = Open();
    ASSERT_TRUE(store);
    std::atomic<std::uint64_t> told{0};
    std::atomic<int> times{0};
    store->OnResultsLost([&](std::uint64_t lost) {
        told = lost;
        ++times;
    });
    RunSql("CREATE TRIGGER refuse BEFORE INSERT ON results WHEN substr(NEW.number, 1, 1) = x'42'"
           " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    for (const char* number : {"A1", "B1", "A2", "B2", "A3"}) store->Record(Result(number, "s", "", 1));
    EXPECT_FALSE(store->Flush(20s));
    const auto all = ReadAll(*store);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.count("B1") + all.count("B2"), 0u);
    store->Record(Result("B3", "s", "", 2));
    EXPECT_FALSE(store->Flush(20s));
    // Told once, when the writes first caught up: with the count lost by then
    // (both refused rows when the writer took the five together, one when a
    // slow writer caught up between them), never again for later losses.
    EXPECT_GE(told.load(), 1u);
    EXPECT_LE(told.load(), 2u);
    EXPECT_EQ(times.load(), 1);
    EXPECT_EQ(store->LostCount(), 3u);
    EXPECT_TRUE(store->Writing());
}

TEST_F(ResultsStoreTest, AFullDiskStopsTheStoreSaysSoOnceAndFlushTellsTheTruth) {
    TestVfs vfs;
    std::atomic<int> said{0};
    OpenStatus status;
    auto store = ResultsStore::Open(path_, status, [&](const std::string&) { ++said; });
    ASSERT_TRUE(store);
    store->Record(Result("OK1", "s", "", 1));
    ASSERT_TRUE(store->Flush(10s));
    TestVfs::FailWrites(SQLITE_FULL);
    store->Record(Result("LOST1", "s", "", 2));
    EXPECT_FALSE(store->Flush(10s));
    EXPECT_FALSE(store->Writing());
    store->Record(Result("LOST2", "s", "", 3));
    EXPECT_FALSE(store->Flush(10s));
    EXPECT_EQ(said.load(), 1);
    TestVfs::FailWrites(0);
    const auto all = ReadAll(*store);
    EXPECT_EQ(all.count("OK1"), 1u);
    EXPECT_EQ(all.count("LOST1") + all.count("LOST2"), 0u);
}

// An export's routes: asked in its order, a chunk at a time, on a thread of
// its own; numbers without a route (or not stored) give an empty one.
TEST_F(ResultsStoreTest, RoutesAreReadInTheOrderAskedOnAnyThread) {
    auto store = Open();
    ASSERT_TRUE(store);
    for (int i = 0; i < 600; ++i) {
        StoredResult r = Result("R" + std::to_string(i), "s", "", 1);
        r.cells.route = i % 7 == 0 ? std::string() : "route of " + std::to_string(i);
        store->Record(std::move(r));
    }
    ASSERT_TRUE(store->Flush(10s));
    std::vector<std::string> asked;
    for (int i = 599; i >= 0; i -= 2) asked.push_back("R" + std::to_string(i));
    asked.push_back("missing");
    asked.push_back("R3");
    auto reader = store->ReadRoutes();
    std::vector<std::string> routes;
    bool ok = false;
    std::thread([&] { ok = reader->Read(asked, routes); }).join();
    ASSERT_TRUE(ok);
    ASSERT_EQ(routes.size(), asked.size());
    for (size_t i = 0; i + 2 < asked.size(); ++i) {
        const int n = std::stoi(asked[i].substr(1));
        EXPECT_EQ(routes[i], n % 7 == 0 ? std::string() : "route of " + std::to_string(n)) << n;
    }
    EXPECT_EQ(routes[asked.size() - 2], "");
    EXPECT_EQ(routes.back(), "route of 3");
}

TEST_F(ResultsStoreTest, ReadsOnlyTheListedNumbersAndRoutesOnRequest) {
    auto store = Open();
    ASSERT_TRUE(store);
    for (const char* number : {"A", "B", "C"}) store->Record(Result(number, "s", "", 1));
    ASSERT_TRUE(store->Flush(10s));
    for (const bool withRoute : {false, true}) {
        SCOPED_TRACE(withRoute);
        std::map<std::string, int> seen;
        std::string route;
        const std::vector<std::string> listed = {"B", "X", "A", "A"};
        EXPECT_TRUE(store->ReadListed(
            listed,
            [&](StoredResult& r, size_t position) {
                EXPECT_EQ(listed[position], r.number);
                ++seen[r.number];
                route = r.cells.route;
                EXPECT_EQ(r.cells.status, "s");
                EXPECT_TRUE(r.coloured);
            },
            withRoute));
        EXPECT_EQ(seen, (std::map<std::string, int>{{"A", 2}, {"B", 1}}));  // A at two positions
        EXPECT_EQ(route, withRoute ? "route[x]" : "");
    }
    // More numbers than one lookup takes.
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i) many.push_back("N" + std::to_string(i));
    many.push_back("C");
    int found = 0;
    EXPECT_TRUE(store->ReadListed(many, [&](StoredResult&, size_t position) {
        EXPECT_EQ(position, 1000u);
        ++found;
    }));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(store->Route("A"), "route[x]");
    EXPECT_EQ(store->Route("X"), "");

    // A list about as large as the store is read in one pass: the same answers.
    for (int i = 0; i < 3000; ++i) store->Record(Result("S" + std::to_string(i), "s", "", i));
    ASSERT_TRUE(store->Flush(30s));
    std::vector<std::string> large;
    for (int i = 0; i < 5000; i += 2) large.push_back("S" + std::to_string(i));  // 1500 stored
    large.push_back("S2");                                                       // twice
    large.push_back("A");
    std::vector<int> delivered(large.size(), 0);
    int pauses = 0;
    EXPECT_TRUE(store->ReadListed(
        large,
        [&](StoredResult& r, size_t position) {
            EXPECT_EQ(large[position], r.number);
            EXPECT_EQ(r.cells.status, "s");
            ++delivered[position];
        },
        false, [&] { ++pauses; }));
    for (size_t i = 0; i < large.size(); ++i) {
        const bool stored = large[i] == "A" || std::stoi(large[i].substr(1)) < 3000;
        EXPECT_EQ(delivered[i], stored ? 1 : 0) << large[i];
    }
    EXPECT_GT(pauses, 0);
}

TEST_F(ResultsStoreTest, HistoryKeepsTheNewestChangesOnly) {
    auto store = Open();
    ASSERT_TRUE(store);
    for (int i = 0; i < ResultsStore::kHistoryLimit + 10; ++i) {
        store->Record(Result("A", "s" + std::to_string(i), "", i));
    }
    ASSERT_TRUE(store->Flush(10s));
    const auto history = store->History("A");
    ASSERT_EQ(history.size(), static_cast<size_t>(ResultsStore::kHistoryLimit));
    EXPECT_EQ(history.front().status, "s10");
    EXPECT_EQ(history.back().status, "s59");
}

// The pass over every history: key order (bytes as memcmp orders them, so
// high GBK bytes sort after ASCII), each number's changes oldest first, on
// another thread while the writer keeps writing, and still readable after
// the store that made it has closed.
TEST_F(ResultsStoreTest, OnePassReadsEveryHistoryInKeyOrderOnAnyThread) {
    const std::string gbkNumber = "\xd6\xd0" "7";
    auto store = Open();
    ASSERT_TRUE(store);
    store->Record(Result("B2", "transit", "2024-01-02 10:00:00", 10));
    store->Record(Result(gbkNumber, "transit", "2024-01-01 10:00:00", 11));
    store->Record(Result("A1", "transit", "2024-01-01 10:00:00", 12));
    store->Record(Result("B2", "signed", "2024-01-04 10:00:00", 13));
    store->Record(Result("A1", "returned", "2024-01-02 10:00:00", 14));
    store->Record(Result("A1", "signed", "2024-01-03 10:00:00", 15));
    ASSERT_TRUE(store->Flush(10s));

    std::vector<std::string> seen;
    auto pass = store->ReadAllHistory();
    bool failed = true;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        // Writes beside the pass never block it or break it.
        for (int i = 0; writing; ++i) {
            store->Record(Result("C" + std::to_string(i % 50), "s" + std::to_string(i), "", i));
        }
    });
    std::thread reader([&] {
        std::string number;
        HistoryEntry entry;
        while (pass->Next(number, entry)) {
            if (number.rfind('C', 0) == 0) continue;  // written meanwhile
            seen.push_back(number + " " + entry.status + " " + entry.latestTime.substr(8, 2) +
                           " " + std::to_string(entry.seenAt));
            EXPECT_TRUE(entry.latestContent.empty());
        }
        failed = pass->Failed();
    });
    reader.join();
    writing = false;
    writer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(seen, (std::vector<std::string>{"A1 transit 01 12", "A1 returned 02 14",
                                              "A1 signed 03 15", "B2 transit 02 10",
                                              "B2 signed 04 13", gbkNumber + " transit 01 11"}));

    // A pass made before the store closes reads after it.
    auto late = store->ReadAllHistory();
    ASSERT_TRUE(store->Flush(10s));
    store.reset();
    std::string number;
    HistoryEntry entry;
    int count = 0;
    while (late->Next(number, entry)) ++count;
    EXPECT_FALSE(late->Failed());
    EXPECT_GE(count, 6);

    // A file removed before the pass begins fails it; nothing is made again.
    auto reopened = Open();
    ASSERT_TRUE(reopened);
    auto orphan = reopened->ReadAllHistory();
    reopened.reset();
    fs::remove(path_);
    EXPECT_FALSE(orphan->Next(number, entry));
    EXPECT_TRUE(orphan->Failed());
    EXPECT_FALSE(fs::exists(path_));
}

// With a fixed clock: a number gone 31 days is forgotten, one gone 29 days
// is not, and one that comes back keeps its history.
TEST_F(ResultsStoreTest, PruningForgetsNumbersGoneLongerThanTheDays) {
    constexpr std::int64_t kDay = 86400;
    constexpr std::int64_t t0 = 1'700'000'000;
    auto store = Open();
    ASSERT_TRUE(store);
    for (const char* number : {"GONE31", "GONE29", "BACK", "LISTED"}) {
        store->Record(Result(number, "transit", "2024-01-01 08:00:00", t0 - 2 * kDay));
        store->Record(Result(number, "signed", "2024-01-02 08:00:00", t0 - kDay));
        store->RecordNotice({number, "notice"});
    }
    ASSERT_TRUE(store->Flush(10s));
    store->Prune({"GONE29", "LISTED"}, t0, 30);   // GONE31 and BACK leave the list
    store->Prune({"LISTED"}, t0 + 2 * kDay, 30);  // GONE29 leaves it
    store->Prune({"BACK", "LISTED"}, t0 + 31 * kDay, 30);
    ASSERT_TRUE(store->WaitPruned(30s));

    StoredResult r;
    EXPECT_FALSE(store->Find("GONE31", r));
    EXPECT_TRUE(store->History("GONE31").empty());
    for (const char* kept : {"GONE29", "BACK", "LISTED"}) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(store->Find(kept, r));
        EXPECT_EQ(store->History(kept).size(), 2u);
    }
    EXPECT_EQ(store->Notices().size(), 3u);

    // BACK's mark went when it came back: another 31 days from the first
    // time do not forget it, while GONE29 is forgotten in its turn.
    store->Prune({"LISTED"}, t0 + 33 * kDay, 30);
    ASSERT_TRUE(store->WaitPruned(30s));
    EXPECT_FALSE(store->Find("GONE29", r));
    EXPECT_TRUE(store->Find("BACK", r));
    EXPECT_TRUE(store->Find("LISTED", r));
}

TEST_F(ResultsStoreTest, PruningGivesFreeSpaceBack) {
    auto store = Open();
    ASSERT_TRUE(store);
    for (int i = 0; i < 2000; ++i) {
        StoredResult r = Result("P" + std::to_string(i), "s", "", 1);
        r.cells.route = std::string(4000, 'r');
        store->Record(std::move(r));
    }
    store->Record(Result("KEPT", "s", "", 1));
    ASSERT_TRUE(store->Flush(30s));
    store->Prune({"KEPT"}, 1'000'000, 30, 500ms);  // after the start-up
    EXPECT_FALSE(store->WaitPruned(50ms));
    ASSERT_TRUE(store->WaitPruned(30s));
    EXPECT_GT(fs::file_size(path_), 8'000'000u);
    store->Prune({"KEPT"}, 1'000'000 + 31 * 86400, 30);
    ASSERT_TRUE(store->WaitPruned(60s));
    EXPECT_LT(fs::file_size(path_), 1'000'000u);
    EXPECT_EQ(ReadAll(*store).size(), 1u);
}

}  // namespace
}  // namespace quillo::store
