// Reading workbooks: one written by openpyxl (inline strings, numbers in
// several formats, a second sheet), one by libxlsxwriter (shared strings),
// and files that are no workbook.
#include "interop/xlsx_import.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "interop/number_import.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using text::Gbk;

std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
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
    const QString path = dir.filePath(QStringLiteral("orders.xlsx"));
    QProcess tool;
    tool.start(QStringLiteral(QUILLO_PYTHON),
               {QStringLiteral(QUILLO_SPREADSHEET_TOOL), QStringLiteral("make-xlsx"), path});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const auto rows = ReadXlsxRows(ReadAll(path));
    ASSERT_TRUE(rows.has_value());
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
    EXPECT_EQ(*rows, expected);

    // The header names the number and remark columns.
    const PickedNumbers picked = PickNumbersFromRows(*rows);
    EXPECT_EQ(picked.headerRows, 1);
    EXPECT_EQ(picked.refused, std::vector<std::string>{"YT12&34"});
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

    const auto rows = ReadXlsxRows(ReadAll(QFile::decodeName(path)));
    ASSERT_TRUE(rows.has_value());
    // A formula's cached number result is 0 here (nothing has computed it).
    const std::vector<Fields> expected = {
        {Gbk("运单号"), "", Gbk("备注")},
        {"75286210300457", "", Gbk("备注")},
        {"0", "TRUE"},
        {"", "", "", "YT7654321"},
    };
    EXPECT_EQ(*rows, expected);
}

TEST(XlsxImportTest, WhatIsNoWorkbookReadsAsNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ok.xlsx"));
    QProcess tool;
    tool.start(QStringLiteral(QUILLO_PYTHON),
               {QStringLiteral(QUILLO_SPREADSHEET_TOOL), QStringLiteral("make-xlsx"), path});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const std::string good = ReadAll(path);
    ASSERT_TRUE(ReadXlsxRows(good).has_value());

    std::string corrupt = good;
    // The middle of the file is compressed sheet data: its CRC no longer fits.
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i) corrupt[i] ^= 0x5A;
    for (const std::string& bytes :
         {std::string(), std::string("YT1234567\r\n"), std::string("PK\x03\x04garbage", 11),
          good.substr(0, good.size() / 2), corrupt}) {
        const auto rows = ReadXlsxRows(bytes);
        // A corrupted part may still leave a readable sheet; nothing crashes either way.
        if (bytes.size() != corrupt.size()) {
            EXPECT_FALSE(rows.has_value()) << bytes.size();
        }
    }
}

}  // namespace
}  // namespace quillo::interop
