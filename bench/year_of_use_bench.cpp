// "A year of use": a results store as a user who adds 1 000 parcels a day
// leaves it after a year (365 000 stored parcels, 10 status changes each,
// every parcel in the list for a day, 1 000 in the list now), made by a
// generator with a fixed seed so the figures can be measured again on any
// machine. Prints the start-up with that store against an empty store (each
// in a process of its own, the median of a few), the size of results.db
// before and after the pruning (numbers gone for more than 30 days are
// forgotten) and how long the pruning took on the writer thread. Asserts
// nothing.
//
//   QT_QPA_PLATFORM=offscreen year_of_use_bench [parcels] [listed] [history] [runs]
//   default: 365000 1000 10 3
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "startup_child.h"
#include "store/results_store.h"

namespace {

using namespace quillo;

constexpr std::uint64_t kSeed = 20261214;
constexpr std::int64_t kDay = 86400;

std::string Number(int i) { return "YT" + std::to_string(7100000000LL + i); }

std::string TimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// GBK-like filler: two-byte characters from the common range.
std::string Gbk(std::mt19937_64& random, size_t characters) {
    std::string text;
    text.reserve(characters * 2);
    for (size_t i = 0; i < characters; ++i) {
        text += static_cast<char>(0xB0 + random() % 0x28);
        text += static_cast<char>(0xA1 + random() % 0x5E);
    }
    return text;
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Fills results.db (made by the store, so ours and current) as a year of use
// leaves it: parcel i arrived on day i / perDay and left the list a day
// later; the last `listed` are in the list now.
bool Generate(const std::string& path, int parcels, int listed, int history, std::int64_t now) {
    {
        store::OpenStatus status;
        if (!store::ResultsStore::Open(path, status)) return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    std::mt19937_64 random(kSeed);
    const int perDay = std::max(1, listed);
    const int days = (parcels + perDay - 1) / perDay;
    const std::int64_t firstDay = now - static_cast<std::int64_t>(days) * kDay;
    sqlite3_stmt* result = nullptr;
    sqlite3_stmt* route = nullptr;
    sqlite3_stmt* change = nullptr;
    sqlite3_stmt* absent = nullptr;
    bool ok = Exec(db, "PRAGMA synchronous=OFF") && Exec(db, "BEGIN") &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO results VALUES(?1,?2,?3,?4,?5,?6,?7,x'',0,"
                                 "4278190080,1,?8,1,x'',NULL,NULL)",
                                 -1, &result, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO routes VALUES(?1,?2)", -1, &route, nullptr) ==
                  SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO history(number, id, status, latest_time,"
                                 " latest_content, seen_at) VALUES(?1,?6,?2,?3,?4,?5)",
                                 -1, &change, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO absent VALUES(?1,?2)", -1, &absent, nullptr) ==
                  SQLITE_OK;
    const char* const statuses[] = {"\xd2\xd1\xc0\xbf\xca\xd5", "\xd4\xcb\xca\xe4\xd6\xd0",
                                    "\xc5\xc9\xbc\xfe\xd6\xd0", "\xd2\xd1\xc7\xa9\xca\xd5"};
    const auto bind = [](sqlite3_stmt* s, int index, const std::string& text) {
        sqlite3_bind_blob(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    };
    for (int i = 0; ok && i < parcels; ++i) {
        const std::string number = Number(i);
        const std::int64_t arrived = firstDay + (i / perDay) * kDay + 8 * 3600;
        std::string routeText;
        std::string lastTime;
        std::string lastContent;
        for (int k = 0; ok && k < history; ++k) {
            const std::int64_t at = arrived + k * 5400;
            lastTime = TimeText(at);
            lastContent = Gbk(random, 12 + random() % 10);
            routeText += lastTime + " " + lastContent + "[x]";
            sqlite3_reset(change);
            bind(change, 1, number);
            bind(change, 2, statuses[std::min(k * 4 / std::max(history, 1), 3)]);
            bind(change, 3, lastTime);
            bind(change, 4, lastContent);
            sqlite3_bind_int64(change, 5, at);
            sqlite3_bind_int64(change, 6, k + 1);
            ok = sqlite3_step(change) == SQLITE_DONE;
        }
        sqlite3_reset(result);
        bind(result, 1, number);
        bind(result, 2, "\xd4\xb2\xcd\xa8\xcb\xd9\xb5\xdd");
        bind(result, 3, TimeText(arrived));
        bind(result, 4, Gbk(random, 18));
        bind(result, 5, lastTime);
        bind(result, 6, lastContent);
        bind(result, 7, statuses[3]);
        sqlite3_bind_int64(result, 8, arrived + kDay / 2);
        ok = ok && sqlite3_step(result) == SQLITE_DONE;
        sqlite3_reset(route);
        bind(route, 1, number);
        bind(route, 2, routeText);
        ok = ok && sqlite3_step(route) == SQLITE_DONE;
        if (i < parcels - listed) {
            sqlite3_reset(absent);
            bind(absent, 1, number);
            sqlite3_bind_int64(absent, 2, arrived + kDay);
            ok = ok && sqlite3_step(absent) == SQLITE_DONE;
        }
    }
    sqlite3_finalize(result);
    sqlite3_finalize(route);
    sqlite3_finalize(change);
    sqlite3_finalize(absent);
    ok = ok && Exec(db, "COMMIT") && Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (!ok) std::fprintf(stderr, "generator: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

double MegaBytes(const std::string& path) {
    std::error_code error;
    const auto main = std::filesystem::file_size(path, error);
    const auto log = std::filesystem::file_size(path + "-wal", error);
    return ((error ? 0 : log) + main) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--child") return bench::RunStartupChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int parcels = argc > 1 ? std::atoi(argv[1]) : 365000;
    const int listed = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int history = argc > 3 ? std::atoi(argv[3]) : 10;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const std::string db = folder.filePath(QStringLiteral("results.db")).toStdString();
    std::string dat;
    for (int i = parcels - listed; i < parcels; ++i) dat += Number(i) + "&\r\n";
    files::WriteFileAtomically(folder.filePath(QStringLiteral("dat.dat")), dat);
    files::IniFile::WriteKey(folder.filePath(QStringLiteral("softset.ini")), "save_results",
                             "save_results", "1");

    const bench::StartupFigures empty = bench::MedianStartup(dir.path(), runs);
    bench::PrintStartup((std::to_string(listed) + " numbers, empty store:").c_str(), empty);

    std::filesystem::remove(db);
    const auto started = std::chrono::steady_clock::now();
    if (!Generate(db, parcels, listed, history, std::time(nullptr))) return 1;
    const double generated =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "generated %d parcels x %d history rows (seed %llu) in %.1f s: results.db %.1f MB\n",
        parcels, history, static_cast<unsigned long long>(kSeed), generated, MegaBytes(db));

    // The first start after a year: it also queues the pruning, which the
    // child waits for after its start-up is measured.
    const bench::StartupFigures year = bench::MeasureStartup(dir.path(), true);
    bench::PrintStartup("a year of use, first start:", year);
    std::printf(
        "pruning on the writer thread took %.1f s; results.db after it: %.1f MB "
        "(target <= 60)\n",
        year.pruneSeconds, MegaBytes(db));
    const bench::StartupFigures after = bench::MedianStartup(dir.path(), runs);
    bench::PrintStartup("a year of use, after pruning:", after);
    std::printf(
        "start-up ratio year / empty store: first %.2f, after pruning %.2f (target <= 1.1); "
        "in GUI thread CPU: first %.2f, after pruning %.2f\n",
        year.milliseconds / empty.milliseconds, after.milliseconds / empty.milliseconds,
        year.cpuMilliseconds / empty.cpuMilliseconds, after.cpuMilliseconds / empty.cpuMilliseconds);
    return year.ok && after.ok && empty.ok && after.filled == listed ? 0 : 1;
}
