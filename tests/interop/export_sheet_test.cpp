// The texts an export writes: header titles, routes with line breaks, and
// the CSV fields with their guards.
#include "interop/export_sheet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <numeric>

#include "files/file_bytes.h"
#include "interop/csv_export.h"
#include "interop/export_job.h"
#include "interop/number_file.h"
#include "interop/xlsx_export.h"
#include "numbers/number_intake.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using text::Gbk;

TEST(ExportSheetTest, RoutesHeadersAndCsvFields) {
    const std::string marker = Gbk("[换行]");
    struct Route {
        std::string route;
        std::string lines;
    };
    const std::vector<Route> routes = {
        {"", ""},
        {"a" + marker + "b" + marker, "a\nb"},
        {marker + marker + "x", "\n\nx"},
        {"no marker", "no marker"},
        // 0xB1 0x5B is one character whose second byte is "[": no marker starts there.
        {"\xB1[" + Gbk("换行]") + "y", "\xB1[" + Gbk("换行]") + "y"},
        {"cut lead byte\xB1", "cut lead byte\xB1"},
    };
    for (const Route& r : routes) EXPECT_EQ(RouteWithLineBreaks(r.route), r.lines) << r.route;

    EXPECT_EQ(HeaderTitle(Gbk("最后记录(双击查看详细走件流程)")), Gbk("最后记录"));
    EXPECT_EQ(HeaderTitle(Gbk("运单号")), Gbk("运单号"));

    struct Field {
        std::string cell;
        bool plainNumber;
        std::string csv;
    };
    const std::vector<Field> fields = {
        {"75286210300457", false, "\"=\"\"75286210300457\"\"\""},
        {"0012", false, "\"=\"\"0012\"\"\""},
        {"12", true, "\"12\""},
        {"=1+1", false, "\"'=1+1\""},
        {"-5", false, "\"'-5\""},
        {"@x", false, "\"'@x\""},
        {"a\"b\"\"", false, "\"a\"\"b\"\"\"\"\""},
        {"", false, "\"\""},
        {"YT 1", false, "\"YT 1\""},
    };
    for (const Field& f : fields) {
        std::string out;
        AppendCsvField(out, f.cell, f.plainNumber);
        EXPECT_EQ(out, f.csv) << f.cell;
    }
}

// A list longer than a sheet goes on in further sheets, each under the
// header: every row is written (shown here with three rows a sheet; the
// real bound is 1 048 575).
TEST(ExportSheetTest, RowsBeyondASheetGoOnInFurtherSheets) {
    ExportSheet sheet;
    sheet.headers = {Gbk("运单号"), Gbk("备注")};
    sheet.rowCount = 8;
    sheet.rowsPerSheet = 3;
    std::string cell;
    sheet.cell = [&cell](std::size_t row, std::size_t column) -> std::string_view {
        cell = (column == 0 ? "YT10000000" : "r") + std::to_string(row);
        return cell;
    };
    EXPECT_EQ(XlsxSheetCount(sheet), 3u);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    ASSERT_TRUE(WriteXlsx(path, sheet));

    QProcess tool;
    tool.start(QStringLiteral(QUILLO_PYTHON),
               {QStringLiteral(QUILLO_SPREADSHEET_TOOL), QStringLiteral("read-sheets"), path});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const std::string json = tool.readAllStandardOutput().trimmed().toStdString();
    const std::string header = "[\"运单号\", \"备注\"]";
    const auto row = [](int n) {
        return "[\"YT10000000" + std::to_string(n) + "\", \"r" + std::to_string(n) + "\"]";
    };
    EXPECT_EQ(json, "[[" + header + ", " + row(0) + ", " + row(1) + ", " + row(2) + "], [" +
                        header + ", " + row(3) + ", " + row(4) + ", " + row(5) + "], [" +
                        header + ", " + row(6) + ", " + row(7) + "]]");

    // As a sheet holds them: one sheet up to 1 048 575 rows, then two.
    sheet.rowsPerSheet = 0;
    sheet.rowCount = 1048575;
    EXPECT_EQ(XlsxSheetCount(sheet), 1u);
    sheet.rowCount = 1048576;
    EXPECT_EQ(XlsxSheetCount(sheet), 2u);
    sheet.rowCount = 0;
    EXPECT_EQ(XlsxSheetCount(sheet), 1u);
}

// The customer columns go out with an export when a row has them and come
// back with its import, from CSV (both encodings) and XLSX alike.
TEST(ExportSheetTest, CustomerColumnsMakeTheRoundTrip) {
    const std::vector<std::string> numbers = {"YT1234567890123", "SF1400012345678",
                                              "75286210300457"};
    numbers::NumberDetailsMap details;
    details["YT1234567890123"] = {Gbk("圆通速递"), "0012", Gbk("张三"), "TB-2026-0001"};
    details["75286210300457"] = {"", "", Gbk("李四"), "20261201000001234"};
    ExportSheet sheet;
    sheet.headers = {Gbk("运单号"), Gbk("状态"), Gbk("备注")};
    sheet.rowCount = numbers.size();
    sheet.cell = [&numbers](std::size_t row, std::size_t column) -> std::string_view {
        static const std::string status = Gbk("在途");
        static const std::string remark = Gbk("急");
        return column == 0 ? std::string_view(numbers[row]) : column == 1 ? status : remark;
    };
    const auto detailsOf = [&](std::size_t row) -> const numbers::NumberDetails* {
        const auto found = details.find(numbers[row]);
        return found == details.end() ? nullptr : &found->second;
    };
    AddDetailColumns(sheet, detailsOf);
    ASSERT_EQ(sheet.headers.size(), 6u);
    EXPECT_EQ(sheet.headers[3], Gbk("收件人"));
    EXPECT_EQ(sheet.cell(1, 4), "");

    QTemporaryDir dir;
    const struct {
        const char* name;
        std::function<files::FileStatus(const QString&)> write;
    } files[] = {
        {"out.csv", [&](const QString& p) { return WriteCsv(p, sheet, CsvEncoding::kUtf8); }},
        {"gbk.csv", [&](const QString& p) { return WriteCsv(p, sheet, CsvEncoding::kGbk); }},
        {"out.xlsx", [&](const QString& p) { return WriteXlsx(p, sheet); }},
    };
    numbers::NumberDetailsMap expected = details;
    for (auto& entry : expected) entry.second.carrier.clear();  // the list's own column
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromUtf8(f.name));
        ASSERT_TRUE(f.write(path));
        const SheetRead read = ReadNumberFile(path);
        ASSERT_TRUE(read.Ok()) << text::GbkToUtf8(read.error);
        const numbers::PickedNumbers picked = numbers::PickNumbersFromRows(read.rows);
        ASSERT_EQ(picked.rows.size(), 3u);
        EXPECT_EQ(picked.rows[0], (numbers::NumberRow{numbers[0], Gbk("急")}));
        EXPECT_EQ(picked.details, expected);
    }

    // No row with details: no extra columns.
    ExportSheet plain;
    plain.headers = {Gbk("运单号")};
    plain.rowCount = 2;
    plain.cell = [](std::size_t, std::size_t) -> std::string_view { return "YT1234567890"; };
    AddDetailColumns(plain, [](std::size_t) -> const numbers::NumberDetails* { return nullptr; });
    EXPECT_EQ(plain.headers.size(), 1u);
}

// Our own export of a long list reads back whole: every number with its
// remark and customer, though the routes alone are far more than the reader
// may keep (only the columns the intake takes are kept).
TEST(ExportSheetTest, ALongExportOfOurOwnImportsBackWhole) {
    constexpr std::size_t kRows = 200000;
    const std::string carrier = Gbk("圆通速递");
    const std::string scan = Gbk("【北京市】 快件已由 北京朝阳区公司 派件员 张三 派送中");
    const std::string status = Gbk("正在派件中");
    // Two scans of route: the CSV stays under the file size an import takes.
    std::string route;
    for (int i = 0; i < 2; ++i) route += "2024-05-0" + std::to_string(6 - i) + " 10:20:00 " + scan + Gbk("[换行]");
    const auto number = [](std::size_t row) { return "YT" + std::to_string(7000000000000ULL + row); };
    const auto remark = [](std::size_t row) {
        return row % 3 == 0 ? Gbk("客户急件") + std::to_string(row) : std::string();
    };
    numbers::NumberDetails someone{"", "", Gbk("王小明"), "TB20260001"};
    ExportSheet sheet;
    sheet.headers = {Gbk("序号"),     Gbk("运单号"),       Gbk("快递公司"), Gbk("发件时间"),
                     Gbk("发件记录"), Gbk("最后扫描时间"), Gbk("最后记录"), Gbk("最后状态"),
                     Gbk("备注"),     Gbk("走件流程")};
    sheet.rowCount = kRows;
    sheet.countColumn = 0;
    sheet.routeColumn = 9;
    std::string scratch;
    sheet.cell = [&](std::size_t row, std::size_t column) -> std::string_view {
        switch (column) {
            case 0: scratch = std::to_string(row + 1); return scratch;
            case 1: scratch = number(row); return scratch;
            case 2: return carrier;
            case 3: case 5: return "2024-05-06 10:20:00";
            case 4: case 6: return scan;
            case 7: return status;
            case 8: scratch = remark(row); return scratch;
            default: return route;
        }
    };
    AddDetailColumns(sheet, [&](std::size_t row) -> const numbers::NumberDetails* {
        return row % 2 == 0 ? &someone : nullptr;
    });

    QTemporaryDir dir;
    const struct {
        const char* name;
        std::function<files::FileStatus(const QString&)> write;
    } files[] = {
        {"long.xlsx", [&](const QString& p) { return WriteXlsx(p, sheet); }},
        {"long.csv", [&](const QString& p) { return WriteCsv(p, sheet, CsvEncoding::kUtf8); }},
        {"long-gbk.csv", [&](const QString& p) { return WriteCsv(p, sheet, CsvEncoding::kGbk); }},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromUtf8(f.name));
        ASSERT_TRUE(f.write(path));
        const NumbersRead read = ReadNumbersFromFile(path);
        ASSERT_TRUE(read.Ok()) << text::GbkToUtf8(read.error);
        const numbers::PickedNumbers& picked = read.picked;
        ASSERT_EQ(picked.rows.size(), kRows);
        EXPECT_EQ(picked.headerRows, 1);
        EXPECT_TRUE(picked.refused.empty());
        std::size_t wrong = 0;
        for (std::size_t row = 0; row < kRows; ++row) {
            if (picked.rows[row] != numbers::NumberRow{number(row), remark(row)}) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        // Every row names its carrier; every second one its customer.
        EXPECT_EQ(picked.details.size(), kRows);
        std::size_t customers = 0;
        for (const auto& [n, d] : picked.details) {
            if (d.recipient == someone.recipient && d.order_id == someone.order_id) ++customers;
        }
        EXPECT_EQ(customers, kRows / 2);
        EXPECT_EQ(picked.details.at(number(kRows - 2)).recipient, someone.recipient);
        EXPECT_EQ(picked.details.at(number(kRows - 1)).recipient, "");
        std::printf("%s: %.1f MB\n", f.name, QFileInfo(path).size() / 1048576.0);
        QFile::remove(path);
    }
}

// An export job writes from its copy of the rows; routes still in the
// store are asked a chunk at a time in the rows' order; a cancel midway (in
// either format) leaves the file that was there as it was.
TEST(ExportSheetTest, AnExportJobWritesItsCopyAndACancelLeavesTheTarget) {
    constexpr std::size_t kRows = 3000;
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < kRows; ++i) numbers.push_back("YT" + std::to_string(8000000000ULL + i));
    ExportSheet sheet;
    sheet.headers = {Gbk("运单号"), Gbk("备注"), Gbk("走件流程")};
    sheet.rowCount = kRows;
    sheet.routeColumn = 2;
    sheet.cell = [&](std::size_t row, std::size_t column) -> std::string_view {
        if (column == 0) return numbers[row];
        if (column == 1) return "r";
        return row % 2 == 0 ? std::string_view("held route") : std::string_view();
    };
    sheet.routeInStore = [](std::size_t row) { return row % 2 == 1; };
    ExportSnapshot snapshot = ExportSnapshot::Of(sheet, 0, sheet.routeInStore);
    numbers.assign(kRows, "changed");  // the list moves on: the copy stays
    std::vector<std::size_t> asked;
    std::atomic<bool> cancel{false};
    bool cancelOnSecond = false;
    const RouteSource routes = [&](std::span<const std::string> chunk, std::vector<std::string>& out) {
        asked.push_back(chunk.size());
        for (const std::string& number : chunk) out.push_back(number.empty() ? "" : "stored " + number);
        if (cancelOnSecond && asked.size() == 2) cancel = true;
        return true;
    };
    QTemporaryDir dir;
    for (const ExportFormat format : {ExportFormat::kCsvUtf8, ExportFormat::kXlsx}) {
        const QString path = dir.filePath(format == ExportFormat::kXlsx ? QStringLiteral("job.xlsx")
                                                                        : QStringLiteral("job.csv"));
        asked.clear();
        cancel = false;
        cancelOnSecond = false;
        std::atomic<int> permille{0};
        const ExportOutcome done = ExportJob::Write(path, format, snapshot, routes, &cancel, &permille);
        ASSERT_TRUE(done.status);
        EXPECT_FALSE(done.cancelled);
        EXPECT_EQ(permille.load(), 1000);
        EXPECT_GT(asked.size(), 1u);
        // Every row from the first stored route on, once.
        EXPECT_EQ(std::accumulate(asked.begin(), asked.end(), std::size_t{0}), kRows - 1);
        const NumbersRead read = ReadNumbersFromFile(path);
        ASSERT_TRUE(read.Ok());
        ASSERT_EQ(read.picked.rows.size(), kRows);
        EXPECT_EQ(read.picked.rows.back().first, "YT" + std::to_string(8000000000ULL + kRows - 1));
        if (format == ExportFormat::kCsvUtf8) {
            const std::string text = files::ReadFileBytes(path);
            EXPECT_NE(text.find("\"stored YT" + std::to_string(8000000000ULL + kRows - 1) + "\""),
                      std::string::npos);
            EXPECT_NE(text.find("\"held route\""), std::string::npos);
        }

        const std::string before = files::ReadFileBytes(path);
        asked.clear();
        cancelOnSecond = true;
        const ExportOutcome stopped = ExportJob::Write(path, format, snapshot, routes, &cancel, &permille);
        EXPECT_TRUE(stopped.cancelled);
        EXPECT_EQ(stopped.status.error, ECANCELED);
        EXPECT_EQ(files::ReadFileBytes(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1u);
        QFile::remove(path);
    }
}

// Picking numbers as the rows come gives what picking them from every row
// gives, whichever way the columns are chosen: by a header under titles, by
// content, with totals in another column, or (no waybill-looking cell in
// the first rows) from all rows at the end.
TEST(ExportSheetTest, PickingAsRowsComeGivesWhatPickingFromAllRowsGives) {
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const std::string& text) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    };
    const auto rows = [](std::size_t count, const std::function<std::string(std::size_t)>& row) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += row(i) + "\r\n";
        return text;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"header.csv", Gbk("12月发货明细\r\n订单号,收件人,快递单号,备注,电话\r\n") +
                           rows(600, [](std::size_t i) {
                               return "TB" + std::to_string(100000 + i) + "," + Gbk("张三") + "," +
                                      (i % 50 == 7 ? Gbk("待定") : "SF14000" + std::to_string(10000 + i)) +
                                      "," + (i % 4 ? "" : Gbk("易碎")) + ",1380013" + std::to_string(1000 + i);
                           }) + Gbk("合计,,,,\r\n") + Gbk(",共600单,,,\r\n")},
        {"content.txt", rows(400, [](std::size_t i) {
             return std::to_string(i) + "\t" + "YT" + std::to_string(9000000000ULL + i * 7) + "\t" +
                    (i % 9 ? "x" : "") + (i == 390 ? "\t" + Gbk("合计") : "");
         })},
        {"late.csv", rows(300, [](std::size_t i) { return "a" + std::to_string(i) + ",b"; }) +
                         rows(300, [](std::size_t i) {
                             return "YT" + std::to_string(9100000000ULL + i) + "," + Gbk("备") + std::to_string(i);
                         })},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const QString path = write(name, text);
        const SheetRead all = ReadNumberFile(path);
        ASSERT_TRUE(all.Ok());
        const numbers::PickedNumbers expected = numbers::PickNumbersFromRows(all.rows);
        const NumbersRead streamed = ReadNumbersFromFile(path);
        ASSERT_TRUE(streamed.Ok());
        const numbers::PickedNumbers& got = streamed.picked;
        EXPECT_GT(got.rows.size(), 200u);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.headerRows, expected.headerRows);
        EXPECT_EQ(got.totalsRows, expected.totalsRows);
        EXPECT_EQ(got.emptyRows, expected.emptyRows);
        EXPECT_EQ(got.refused, expected.refused);
        EXPECT_EQ(got.details, expected.details);
    }
}

}  // namespace
}  // namespace quillo::interop
