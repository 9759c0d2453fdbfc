#include "interop/export_job.h"

#include <cerrno>
#include <thread>
#include <utility>

#include "interop/xlsx_export.h"

namespace quillo::interop {
namespace {

// Rows whose stored routes are read together.
constexpr std::size_t kRouteChunk = 512;

}  // namespace

ExportSnapshot ExportSnapshot::Of(const ExportSheet& sheet, std::size_t numberColumn,
                                  const std::function<bool(std::size_t row)>& routeInStore) {
    ExportSnapshot snapshot;
    snapshot.headers = sheet.headers;
    snapshot.rowCount = sheet.rowCount;
    snapshot.routeColumn = sheet.routeColumn;
    snapshot.countColumn = sheet.countColumn;
    snapshot.rowsPerSheet = sheet.rowsPerSheet;
    const std::size_t columns = sheet.headers.size();
    snapshot.cells.resize(sheet.rowCount * columns);
    snapshot.colours.resize(sheet.rowCount);
    snapshot.storedRoutes.resize(sheet.rowCount);
    for (std::size_t row = 0; row < sheet.rowCount; ++row) {
        const bool stored = routeInStore && routeInStore(row);
        for (std::size_t column = 0; column < columns; ++column) {
            if (column == sheet.routeColumn && stored) continue;
            snapshot.cells[row * columns + column] = sheet.cell(row, column);
        }
        if (stored) snapshot.storedRoutes[row] = sheet.cell(row, numberColumn);
        if (sheet.textColour) snapshot.colours[row] = sheet.textColour(row);
    }
    return snapshot;
}

ExportOutcome ExportJob::Write(const QString& path, ExportFormat format,
                               const ExportSnapshot& snapshot, const RouteSource& routes,
                               const std::atomic<bool>* cancel, std::atomic<int>* permille) {
    const std::size_t columns = snapshot.headers.size();
    // The stored routes of the chunk of rows being written.
    std::size_t chunkFrom = 0;
    std::size_t chunkTo = 0;
    std::vector<std::string> chunk;
    std::vector<std::string> asked;
    bool stopped = false;
    const auto routeOf = [&](std::size_t row) -> std::string_view {
        if (row < chunkFrom || row >= chunkTo) {
            chunkFrom = row;
            chunkTo = std::min(snapshot.rowCount, row + kRouteChunk);
            asked.assign(snapshot.storedRoutes.begin() + static_cast<std::ptrdiff_t>(chunkFrom),
                         snapshot.storedRoutes.begin() + static_cast<std::ptrdiff_t>(chunkTo));
            chunk.clear();
            // A row whose route is held asks for nothing (an empty number).
            if (routes) routes(asked, chunk);
            chunk.resize(asked.size());
        }
        return chunk[row - chunkFrom];
    };
    ExportSheet sheet;
    sheet.headers = snapshot.headers;
    sheet.rowCount = snapshot.rowCount;
    sheet.routeColumn = snapshot.routeColumn;
    sheet.countColumn = snapshot.countColumn;
    sheet.rowsPerSheet = snapshot.rowsPerSheet;
    sheet.cell = [&](std::size_t row, std::size_t column) -> std::string_view {
        if (column == snapshot.routeColumn && !snapshot.storedRoutes[row].empty()) {
            return routeOf(row);
        }
        return snapshot.cells[row * columns + column];
    };
    sheet.textColour = [&snapshot](std::size_t row) { return snapshot.colours[row]; };
    std::size_t lastRow = 0;
    sheet.stop = [&](std::size_t row) {
        if (permille != nullptr && snapshot.rowCount > 0 && row != lastRow) {
            lastRow = row;
            permille->store(static_cast<int>(row * 1000 / snapshot.rowCount),
                            std::memory_order_relaxed);
        }
        stopped = stopped || (cancel != nullptr && cancel->load(std::memory_order_relaxed));
        return stopped;
    };
    ExportOutcome outcome;
    outcome.rows = snapshot.rowCount;
    switch (format) {
        case ExportFormat::kXlsx:
            outcome.status = WriteXlsx(path, sheet);
            outcome.sheets = XlsxSheetCount(sheet);
            break;
        case ExportFormat::kCsvUtf8:
            outcome.status = WriteCsv(path, sheet, CsvEncoding::kUtf8);
            break;
        case ExportFormat::kCsvGbk:
            outcome.status = WriteCsv(path, sheet, CsvEncoding::kGbk);
            break;
    }
    outcome.cancelled = stopped;
    if (permille != nullptr && !stopped) permille->store(1000);
    return outcome;
}

std::shared_ptr<ExportJob> ExportJob::Start(QString path, ExportFormat format,
                                            ExportSnapshot snapshot, RouteSource routes,
                                            std::function<void(ExportOutcome)> done) {
    auto job = std::make_shared<ExportJob>();
    std::thread([job, path = std::move(path), format, snapshot = std::move(snapshot),
                 routes = std::move(routes), done = std::move(done)]() mutable {
        ExportOutcome outcome = Write(path, format, snapshot, routes, &job->cancel_, &job->permille_);
        // The copy goes before the end is told: its memory is given back first.
        snapshot = ExportSnapshot();
        if (done) done(outcome);
    }).detach();
    return job;
}

}  // namespace quillo::interop
