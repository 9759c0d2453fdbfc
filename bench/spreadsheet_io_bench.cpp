// Reading and writing our own export (XLSX and CSV, routes, remarks and
// customer columns): wall time of each, and the whole round trip of a long
// list. Writes the files it measured into a folder given on the command
// line, so that bench/spreadsheet_peers.sh can time the peers on the very
// same files in the same minute.
//
//   spreadsheet_io_bench FOLDER [ROWS]
//
// Exits 1 when a read did not give back every row it wrote.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/waybill_columns.h"
#include "interop/csv_export.h"
#include "interop/export_sheet.h"
#include "interop/number_file.h"
#include "interop/sheet_read.h"
#include "interop/xlsx_export.h"
#include "text/gbk_text.h"

namespace {

using quillo::text::Gbk;
namespace interop = quillo::interop;

double Seconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

}  // namespace

// A format that fails is counted and the loop moves on, so one run still gives figures for the
// other formats; the count becomes the exit code only at the end.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [ROWS]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Text that is not a number parses as 0, which leaves a sheet with headers and no rows.
    const std::size_t rows = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;

    const std::string carrier = Gbk("圆通速递");
    const std::string first = Gbk("【上海市】 圆通速递 上海浦东新区公司 已揽收");
    const std::string last = Gbk("【北京市】 快件已由 北京朝阳区公司 派件员 张三 派送中");
    const std::string status = Gbk("正在派件中");
    std::string route;
    // Newest record first: i = 0 gives 2024-05-06 10:20:00, i = 5 gives 2024-05-01 10:25:00. The
    // day and minute are built from a single digit, so more than six records would need other
    // arithmetic.
    for (int i = 0; i < 6; ++i) {
        route += "2024-05-0" + std::to_string(6 - i) + " 10:2" + std::to_string(i) + ":00 " + last +
                 quillo::engine::RouteLineMarker();
    }
    // Number and remark depend on the row alone, so the check after reading computes them again
    // instead of keeping a copy of the list.
    const auto number = [](std::size_t row) { return "YT" + std::to_string(7000000000000ULL + row); };
    // Rows 0, 3, 6 and so on carry a remark, the others an empty one, so the check also notices a
    // remark that slipped to a neighbouring row.
    const auto remark = [](std::size_t row) {
        return row % 3 == 0 ? Gbk("客户急件") + std::to_string(row) : std::string();
    };
    const std::string recipient = Gbk("王小明");

    interop::ExportSheet sheet;
    sheet.headers = {Gbk("序号"),     Gbk("运单号"),       Gbk("快递公司"), Gbk("发件时间"),
                     Gbk("发件记录"), Gbk("最后扫描时间"), Gbk("最后记录"), Gbk("最后状态"),
                     Gbk("备注"),     Gbk("走件流程"),     Gbk("收件人")};
    sheet.rowCount = rows;
    // Both are indexes into the headers above and must move together with them and with the cases
    // of the switch below.
    sheet.countColumn = 0;
    sheet.routeColumn = 9;
    // Backs the views of the computed cells: the next computed cell overwrites it, so a view must
    // be used before another cell is asked for.
    std::string scratch;
    sheet.cell = [&](std::size_t row, std::size_t column) -> std::string_view {
        switch (column) {
            case 0: scratch = std::to_string(row + 1); return scratch;
            case 1: scratch = number(row); return scratch;
            case 2: return carrier;
            case 3: case 5: return "2024-05-06 10:20:00";
            case 4: return first;
            case 6: return last;
            case 7: return status;
            case 8: scratch = remark(row); return scratch;
            case 9: return route;
            // Both branches are views on purpose: mixing the string with an empty std::string
            // would make a temporary copy and return a view of freed memory.
            default: return row % 2 == 0 ? std::string_view(recipient) : std::string_view();
        }
    };

    int failures = 0;
    struct Kind {
        const char* name;
        bool xlsx;
        interop::CsvEncoding encoding;
    };
    for (const Kind& kind : {Kind{"own.xlsx", true, interop::CsvEncoding::kUtf8},
                             Kind{"own.csv", false, interop::CsvEncoding::kUtf8},
                             Kind{"own-gbk.csv", false, interop::CsvEncoding::kGbk}}) {
        const QString path = folder + QStringLiteral("/") + QString::fromUtf8(kind.name);
        QElapsedTimer timer;
        timer.start();
        const quillo::files::FileStatus written =
            kind.xlsx ? interop::WriteXlsx(path, sheet) : interop::WriteCsv(path, sheet, kind.encoding);
        const double write = Seconds(timer);
        if (!written) {
            std::printf("%-12s write failed (error %d)\n", kind.name, written.error);
            ++failures;
            continue;
        }
        const double megabytes = QFileInfo(path).size() / 1048576.0;
        // A file over the limit is skipped without counting as a failure.
        if (static_cast<std::uint64_t>(QFileInfo(path).size()) > interop::ReadLimits{}.maxFileBytes) {
            // The one limit a user meets, said before anything is read.
            std::printf("quillo %-12s %zu rows, %.1f MB: write %.3f s, over the import's file size "
                        "limit (refused before reading)\n",
                        kind.name, rows, megabytes, write);
            continue;
        }
        // Restarted so that the read figure leaves out the write and the size lookups.
        timer.restart();
        const interop::NumbersRead read = interop::ReadNumbersFromFile(path);
        const double readTime = Seconds(timer);
        // 0 means no difference, otherwise the one-based row of the first one. Comparing the
        // counts first keeps the loop's indexes within what was read.
        std::size_t wrong = read.picked.rows.size() == rows ? 0 : rows;
        for (std::size_t row = 0; wrong == 0 && row < rows; ++row) {
            if (read.picked.rows[row].first != number(row) ||
                read.picked.rows[row].second != remark(row)) {
                wrong = row + 1;
            }
        }
        // The read's own error goes first, since it explains any missing rows.
        std::printf("quillo %-12s %zu rows, %.1f MB: write %.3f s, read back %.3f s (%s)\n",
                    kind.name, rows, megabytes, write, readTime,
                    !read.Ok() ? quillo::text::GbkToUtf8(read.error).c_str()
                    : wrong != 0 ? "rows lost or changed"
                                 : "every row back");
        if (!read.Ok() || wrong != 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
