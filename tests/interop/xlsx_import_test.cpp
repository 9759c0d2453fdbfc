// Reading workbooks: one written by openpyxl (inline strings, numbers in
// several formats, a second sheet), one by libxlsxwriter (shared strings),
// a seller's order sheet, hand-made odd and hostile workbooks (each limit
// shown by a small one), and files that are no workbook.
#include "interop/xlsx_import.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>

#include "interop/number_file.h"
#include "numbers/number_intake.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using numbers::NumberRow;
using numbers::PickedNumbers;
using numbers::PickNumbersFromRows;
using text::Gbk;
using Fields = std::vector<std::string>;

std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

std::vector<Fields> CellsOf(const SheetRead& read) {
    std::vector<Fields> rows;
    for (const numbers::SheetRow& row : read.rows) rows.push_back(row.cells);
    return rows;
}

// Runs the spreadsheet tool: make-xlsx, make-sellers or make-part-xlsx KIND.
QString MakeWorkbook(const QTemporaryDir& dir, const QStringList& what, int count = 0) {
    const QString path = dir.filePath(what.join(QChar(u'_')) + QStringLiteral(".xlsx"));
    QStringList arguments{QStringLiteral(QUILLO_SPREADSHEET_TOOL)};
    arguments << what.front();
    if (what.size() > 1) arguments << what.mid(1);
    arguments << path;
    if (count > 0) arguments << QString::number(count);
    QProcess tool;
    tool.start(QStringLiteral(QUILLO_PYTHON), arguments);
    EXPECT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return path;
}

TEST(XlsxImportTest, NumbersAreShownAsTheUserSeesThem) {
    struct Case {
        const char* value;
        int formatId;
        const char* code;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"75286210300457", 0, "", "75286210300457"},
        {"7.5286210300457E+13", 0, "", "75286210300457"},
        {"7.52862103004571E+19", 0, "", "75286210300457100000"},
        {"0.1", 0, "", "0.1"},
        {"1.5E-5", 0, "", "0.000015"},
        {"-42", 0, "", "-42"},
        {"12345678", 164, "000000000000", "000012345678"},
        {"45413", 14, "", "2024-05-01"},
        {"45413", 165, "yyyy\"年\"m\"月\"d\"日\"", "2024-05-01"},
        {"45413.5", 22, "", "2024-05-01 12:00:00"},
        {"0.75", 165, "hh:mm", "18:00:00"},
        {"61", 14, "", "1900-03-01"},
        {"45413", 49, "@", "45413"},
        {"not a number", 0, "", "not a number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownNumber(c.value, c.formatId, c.code), c.shown) << c.value << " " << c.code;
    }
    EXPECT_EQ(ShownNumber("0", 14, "", true), "1904-01-01");
}

TEST(XlsxImportTest, ReadsTheFirstSheetOfAnOpenpyxlWorkbook) {
    QTemporaryDir dir;
    const QString path = MakeWorkbook(dir, {QStringLiteral("make-xlsx")});
    const SheetRead read = ReadXlsxRows(ReadAll(path));
    ASSERT_TRUE(read.Ok()) << read.error;
    const std::vector<Fields> rows = CellsOf(read);
    const std::vector<Fields> expected = {
        {Gbk("序号"), Gbk("运单号"), Gbk("收件人"), Gbk("备注")},
        {"1", "75286210300457", Gbk("王五"), Gbk("急件")},
        {"2", "73100012345678901234", "", Gbk("易碎")},
        {"3", "000012345678", Gbk("赵六")},
        {"4", "SF1234567890", "2024-05-01"},
        {"5", "YT12&34", Gbk("孙七"), Gbk("含&号")},
        {"6", Gbk("合计")},
        {"7", "SF1234567890", "", Gbk("第二行备注")},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(read.rows[6].line, 7u);

    // The header names the number and remark columns.
    const PickedNumbers picked = PickNumbersFromRows(read.rows);
    EXPECT_EQ(picked.headerRows, 1);
    EXPECT_EQ(picked.totalsRows, 1);
    EXPECT_EQ(picked.withAmpersand, std::vector<std::string>{"YT12&34"});
    EXPECT_EQ(picked.rows, (std::vector<NumberRow>{{"75286210300457", Gbk("急件")},
                                                   {"73100012345678901234", Gbk("易碎")},
                                                   {"000012345678", ""},
                                                   {"SF1234567890", ""},
                                                   {"SF1234567890", Gbk("第二行备注")}}));
}

TEST(XlsxImportTest, ReadsSharedStringsAndOtherCellTypes) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("shared.xlsx")));
    lxw_workbook* workbook = workbook_new(path.constData());  // shared strings
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_string(sheet, 0, 0, "运单号", nullptr);
    worksheet_write_string(sheet, 0, 2, "备注", nullptr);
    worksheet_write_number(sheet, 1, 0, 75286210300457.0, nullptr);
    worksheet_write_string(sheet, 1, 2, "备注", nullptr);  // the same shared string again
    worksheet_write_boolean(sheet, 2, 1, 1, nullptr);
    worksheet_write_formula_num(sheet, 2, 0, "=\"SF\"&\"123456\"", nullptr, 0);
    worksheet_write_string(sheet, 4, 3, "YT7654321", nullptr);  // after an empty row
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    const SheetRead read = ReadXlsxRows(ReadAll(QFile::decodeName(path)));
    ASSERT_TRUE(read.Ok()) << read.error;
    // A formula's cached number result is 0 here (nothing has computed it).
    const std::vector<Fields> expected = {
        {Gbk("运单号"), "", Gbk("备注")},
        {"75286210300457", "", Gbk("备注")},
        {"0", "TRUE"},
        {"", "", "", "YT7654321"},
    };
    EXPECT_EQ(CellsOf(read), expected);
    EXPECT_EQ(read.rows[3].line, 5u);
}

TEST(XlsxImportTest, ASellersOrderSheetGivesExactlyItsWaybillNumbers) {
    QTemporaryDir dir;
    const SheetRead read =
        ReadXlsxRows(ReadAll(MakeWorkbook(dir, {QStringLiteral("make-sellers")})));
    ASSERT_TRUE(read.Ok()) << read.error;
    const PickedNumbers picked = PickNumbersFromRows(read.rows);
    EXPECT_EQ(picked.rows, (std::vector<NumberRow>{{"YT1234567890123", Gbk("急件")},
                                                   {"75286210300457", ""},
                                                   {"SF1400012345678", Gbk("第一箱")},
                                                   {"SF1400012345679", Gbk("第二箱")}}));
    EXPECT_EQ(picked.headerRows, 3);
    EXPECT_EQ(picked.totalsRows, 1);
    EXPECT_EQ(picked.emptyRows, 1);
    EXPECT_TRUE(picked.refused.empty());
    EXPECT_EQ(numbers::ImportNotice(picked.rows.size(), picked, 0),
              Gbk("新增4个单号（跳过表头3行、合计1行、无单号1行）"));
}

TEST(XlsxImportTest, OddWorkbooksAreReadOrFailWithAMessage) {
    QTemporaryDir dir;
    const auto part = [&dir](const char* kind) {
        return ReadXlsxRows(ReadAll(
            MakeWorkbook(dir, {QStringLiteral("make-part-xlsx"), QString::fromUtf8(kind)})));
    };
    // Found through _rels/.rels, not at xl/workbook.xml.
    SheetRead read = part("moved");
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(CellsOf(read), (std::vector<Fields>{{Gbk("运单号")}, {"YT1234567890"}}));

    read = part("escapes");
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(CellsOf(read),
              (std::vector<Fields>{{Gbk("运单号")}, {"YT1234567890", "a\rb_x0031_"}}));

    for (const char* broken : {"broken-strings", "broken-sheet"}) {
        read = part(broken);
        EXPECT_FALSE(read.Ok()) << broken;
        EXPECT_TRUE(read.rows.empty()) << broken;
        EXPECT_NE(read.error.find(Gbk("已损坏")), std::string::npos) << broken << read.error;
    }

    // A cell whose shared string is not there: never an empty cell in its place.
    for (const char* missing : {"strings-missing", "string-past-end"}) {
        read = part(missing);
        EXPECT_FALSE(read.Ok()) << missing;
        EXPECT_TRUE(read.rows.empty()) << missing;
        EXPECT_NE(read.error.find(Gbk("共享字符串")), std::string::npos) << missing;
        EXPECT_NE(read.error.find(Gbk("无法完整读取")), std::string::npos) << missing;
    }
    // Nesting a workbook may have is read.
    read = ReadXlsxRows(ReadAll(MakeWorkbook(
        dir, {QStringLiteral("make-part-xlsx"), QStringLiteral("deep")}, 50)));
    EXPECT_TRUE(read.Ok()) << text::GbkToUtf8(read.error);

    // A legacy .xls or an encrypted workbook: a compound document.
    read =
        ReadXlsxRows(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    EXPECT_NE(read.error.find(Gbk("旧版Excel")), std::string::npos);
}

// Each limit, shown by a small workbook and small limits; the benchmark runs
// the same kinds at full size.
TEST(XlsxImportTest, HostileWorkbooksStopAtTheirLimit) {
    QTemporaryDir dir;
    ReadLimits limits;
    limits.maxUnpackedBytes = 2 << 20;
    limits.maxTextBytes = 256 << 10;
    limits.maxTokenBytes = 64 << 10;
    ReadLimits unpacked;
    unpacked.maxUnpackedBytes = 2 << 20;
    struct Case {
        const char* kind;
        int count;
        const ReadLimits& limits;
        const char* error;
    };
    const std::vector<Case> cases = {
        // One string used 64 times: each use counts.
        {"big-string", 8 << 10, limits, "表格内容超过"},
        // A text longer than any cell.
        {"big-string", 300 << 10, limits, "单个内容"},
        {"many-strings", 100000, limits, "表格内容超过"},
        {"many-styles", 100000, limits, "表格内容超过"},
        {"entities", 10, limits, "实体定义"},
        // The parser keeps every open element: depth is bounded, not only size.
        {"deep", 100000, limits, "表格层级过深，无法读取"},
        {"deep", 65, unpacked, "表格层级过深，无法读取"},
        {"rows", 60000, unpacked, "解压后超过"},
    };
    for (const Case& c : cases) {
        const QString path = MakeWorkbook(
            dir, {QStringLiteral("make-part-xlsx"), QString::fromUtf8(c.kind)}, c.count);
        const SheetRead read = ReadXlsxRows(ReadAll(path), c.limits);
        EXPECT_TRUE(read.rows.empty()) << c.kind;
        EXPECT_NE(read.error.find(Gbk(c.error)), std::string::npos)
            << c.kind << " " << c.count << ": " << text::GbkToUtf8(read.error);
        // Under the default limits the same sheet is read (but entities).
        if (std::string_view(c.kind) == "rows") {
            EXPECT_TRUE(ReadXlsxRows(ReadAll(path)).Ok());
        }
    }
    // The file's size is checked before it is read.
    limits.maxFileBytes = 1000;
    const SheetRead read =
        ReadNumberFile(MakeWorkbook(dir, {QStringLiteral("make-sellers")}), limits);
    EXPECT_NE(read.error.find(Gbk("文件超过")), std::string::npos);
}

TEST(XlsxImportTest, ACancelledReadGivesNothing) {
    QTemporaryDir dir;
    const std::string bytes = ReadAll(
        MakeWorkbook(dir, {QStringLiteral("make-part-xlsx"), QStringLiteral("rows")}, 20000));
    std::atomic<bool> cancel{false};
    std::vector<int> progress;
    ReadControl control;
    control.cancel = &cancel;
    control.progress = [&](int permille) {
        progress.push_back(permille);
        if (permille > 300) cancel = true;
    };
    const SheetRead read = ReadXlsxRows(bytes, {}, control);
    EXPECT_TRUE(read.cancelled);
    EXPECT_TRUE(read.rows.empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(XlsxImportTest, WhatIsNoWorkbookFailsWithAMessage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ok.xlsx"));
    QProcess tool;
    tool.start(QStringLiteral(QUILLO_PYTHON),
               {QStringLiteral(QUILLO_SPREADSHEET_TOOL), QStringLiteral("make-xlsx"), path});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const std::string good = ReadAll(path);
    ASSERT_TRUE(ReadXlsxRows(good).Ok());

    std::string corrupt = good;
    // The middle of the file is compressed sheet data: its CRC no longer fits.
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i) corrupt[i] ^= 0x5A;
    for (const std::string& bytes :
         {std::string(), std::string("YT1234567\r\n"), std::string("PK\x03\x04garbage", 11),
          good.substr(0, good.size() / 2), corrupt}) {
        const SheetRead read = ReadXlsxRows(bytes);
        // Damage to a part that is read fails the whole read; damage to a
        // part that is not (the second sheet) leaves the first one whole.
        if (read.Ok()) {
            EXPECT_EQ(bytes.size(), corrupt.size());
            EXPECT_EQ(CellsOf(read), CellsOf(ReadXlsxRows(good)));
        } else {
            EXPECT_TRUE(read.rows.empty()) << bytes.size();
            EXPECT_FALSE(read.error.empty()) << bytes.size();
        }
    }
}

}  // namespace
}  // namespace quillo::interop
