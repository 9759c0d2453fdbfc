// An export written on a thread of its own. The rows are copied first (on
// the thread that owns the list, so the list may change while the file is
// written); a route still in the results store is not copied but read when
// its row is written, a chunk of rows at a time in the sheet's order, and
// dropped again. Progress is a share of the rows written; a cancelled export
// leaves the target as it was.
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/atomic_file_writer.h"
#include "interop/csv_export.h"
#include "interop/export_sheet.h"

namespace quillo::interop {

struct ExportSnapshot {
    std::vector<std::string> headers;
    std::size_t rowCount = 0;
    std::size_t routeColumn = ExportSheet::kNoColumn;
    std::size_t countColumn = ExportSheet::kNoColumn;
    std::size_t rowsPerSheet = 0;
    // rowCount × headers.size() cells, row after row; a route the store
    // holds is empty here and its number is in storedRoutes.
    std::vector<std::string> cells;
    std::vector<std::optional<std::uint32_t>> colours;  // per row
    // Per row: the number whose route is read from the store, or empty.
    std::vector<std::string> storedRoutes;

    // The sheet's cells copied; `routeInStore(row)` says a row's route is
    // still in the store (its number is then taken from `numberColumn`).
    static ExportSnapshot Of(const ExportSheet& sheet, std::size_t numberColumn,
                             const std::function<bool(std::size_t row)>& routeInStore);
};

// Routes of numbers, in the order asked (see store::ResultsStore::RouteReader).
using RouteSource =
    std::function<bool(std::span<const std::string> numbers, std::vector<std::string>& routes)>;

enum class ExportFormat { kXlsx, kCsvUtf8, kCsvGbk };

struct ExportOutcome {
    files::FileStatus status;
    bool cancelled = false;
    std::size_t rows = 0;
    std::size_t sheets = 1;
};

class ExportJob {
public:
    // Writes the snapshot; `done` runs on the job's thread when it ends.
    static std::shared_ptr<ExportJob> Start(QString path, ExportFormat format,
                                            ExportSnapshot snapshot, RouteSource routes,
                                            std::function<void(ExportOutcome)> done);
    // The same on the calling thread.
    static ExportOutcome Write(const QString& path, ExportFormat format,
                               const ExportSnapshot& snapshot, const RouteSource& routes,
                               const std::atomic<bool>* cancel = nullptr,
                               std::atomic<int>* permille = nullptr);

    // Any thread: the write stops at the next row.
    void Cancel() { cancel_.store(true); }
    // Share of the rows written, 0 to 1000.
    int Permille() const { return permille_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<int> permille_{0};
};

}  // namespace quillo::interop
