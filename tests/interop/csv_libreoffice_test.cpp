// Our CSV files as a spreadsheet user opens them: LibreOffice (headless)
// converts each to a workbook, and openpyxl reads the values it shows.
// Chinese text and long digit strings (leading zeros, 21 digits) must come
// through intact in both encodings. Skipped when LibreOffice is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "interop/clipboard_table.h"
#include "interop/csv_export.h"
#include "interop/delimited_text.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

ExportSheet Sheet(const std::vector<std::vector<std::string>>& rows) {
    ExportSheet sheet;
    sheet.headers = {text::Gbk("运单号"), text::Gbk("快递公司"), text::Gbk("备注")};
    sheet.rowCount = rows.size();
    sheet.cell = [&rows](std::size_t row, std::size_t column) -> std::string_view {
        return rows[row][column];
    };
    return sheet;
}

// The shown values of `csv` opened in LibreOffice with `charset` chosen (as
// its text import dialog offers it).
nlohmann::json OpenInLibreOffice(const QString& soffice, const QTemporaryDir& dir,
                                 const QString& csv, const QString& charset) {
    // A charset number names the CSV filter's options; anything else is a
    // filter of its own.
    bool number = false;
    charset.toInt(&number);
    const QString filter =
        number ? QStringLiteral("--infilter=CSV:44,34,") + charset + QStringLiteral(",1")
               : QStringLiteral("--infilter=") + charset;
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QProcess office;
    office.start(soffice, {QStringLiteral("--headless"),
                           QStringLiteral("-env:UserInstallation=file://") +
                               dir.filePath(QStringLiteral("profile")),
                           filter,
                           QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                           QStringLiteral("--outdir"), out, csv});
    EXPECT_TRUE(office.waitForFinished(240000));
    const QString xlsx =
        out + QChar(u'/') + QFileInfo(csv).completeBaseName() + QStringLiteral(".xlsx");
    EXPECT_TRUE(QFileInfo::exists(xlsx)) << office.readAllStandardError().toStdString();
    QProcess tool;
    tool.start(QStringLiteral(QUILLO_PYTHON),
               {QStringLiteral(QUILLO_SPREADSHEET_TOOL), QStringLiteral("read-values"), xlsx});
    EXPECT_TRUE(tool.waitForFinished(60000));
    return nlohmann::json::parse(tool.readAllStandardOutput().toStdString(), nullptr, false);
}

TEST(CsvLibreOfficeTest, BothEncodingsOpenWithChineseAndDigitsIntact) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir dir;
    const std::vector<std::vector<std::string>> rows = {
        {"0012345678901", text::Gbk("圆通速递"), text::Gbk("易碎，轻放")},
        {"123456789012345678901", text::Gbk("顺丰"), "=1+1"},
    };
    const ExportSheet sheet = Sheet(rows);
    struct Case {
        const char* file;
        CsvEncoding encoding;
        const char* charset;  // as LibreOffice numbers it: UTF-8 76, GBK 67
    };
    for (const Case& c :
         {Case{"utf8.csv", CsvEncoding::kUtf8, "76"}, Case{"gbk.csv", CsvEncoding::kGbk, "67"}}) {
        const QString csv = dir.filePath(QString::fromUtf8(c.file));
        ASSERT_TRUE(WriteCsv(csv, sheet, c.encoding));
        const nlohmann::json shown =
            OpenInLibreOffice(soffice, dir, csv, QString::fromUtf8(c.charset));
        ASSERT_TRUE(shown.is_array()) << c.file;
        ASSERT_EQ(shown.size(), 3u) << c.file << shown.dump();
        EXPECT_EQ(shown[0][0]["value"], "运单号") << c.file;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            for (std::size_t column = 0; column < 3; ++column) {
                // A cell that starts like a formula keeps the "'" that stops
                // it from running.
                const std::string cell = text::GbkToUtf8(rows[row][column]);
                EXPECT_EQ(shown[row + 1][column]["value"], cell[0] == '=' ? "'" + cell : cell)
                    << c.file << " " << row << "," << column;
                EXPECT_EQ(shown[row + 1][column]["type"], "str") << c.file;
            }
        }
        // And our own reader takes the file back unchanged.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const SheetRead read =
            ReadDelimitedText(std::string_view(bytes.constData(), bytes.size()), ',');
        ASSERT_TRUE(read.Ok());
        ASSERT_EQ(read.rows.size(), 3u);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            EXPECT_EQ(read.rows[row + 1].cells, rows[row]) << c.file;
        }
    }
    EXPECT_EQ(FormatCsv(sheet, CsvEncoding::kUtf8).substr(0, 3), "\xEF\xBB\xBF");
}

// "复制查询结果" pasted into LibreOffice Calc: Calc takes the HTML flavour of
// the clipboard before the plain text and reads it with its HTML import, the
// filter "HTML (StarCalc)" that opens the same table from a file here. Every
// cell comes back as the text Quillo showed: leading zeros, 19 digits, the
// time as written, Chinese, markup characters.
TEST(CsvLibreOfficeTest, CopiedResultsPastedIntoASheetKeepEveryDigit) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir dir;
    const std::vector<std::vector<std::string>> rows = {
        {"0061358492263", text::Gbk("邮政EMS"), "2024-03-10 08:00:00",
         text::Gbk("【北京】派件员 张三 正在派送"), text::Gbk("正在派件中"), "007"},
        {"9901529194687230001", text::Gbk("圆通速递"), "", "", "", text::Gbk("客户<王> & \"李\"")},
        {"SF1234567890123", text::Gbk("顺丰速运"), "2024-03-09 10:00:00", "=1+1",
         text::Gbk("已签收"), "1.5E3"},
    };
    const ClipboardTable table = FormatResultTable(rows);
    const QString html = dir.filePath(QStringLiteral("pasted.html"));
    {
        QFile file(html);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(table.html.data(), static_cast<qint64>(table.html.size()));
    }
    const nlohmann::json shown =
        OpenInLibreOffice(soffice, dir, html, QStringLiteral("HTML (StarCalc)"));
    ASSERT_TRUE(shown.is_array()) << shown.dump();
    ASSERT_EQ(shown.size(), rows.size()) << shown.dump();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            const std::string cell = text::GbkToUtf8(rows[row][column]);
            if (cell.empty()) continue;  // an empty cell reads back as nothing
            EXPECT_EQ(shown[row][column]["value"], cell) << row << "," << column;
            EXPECT_EQ(shown[row][column]["type"], "str") << row << "," << column;
        }
    }
}

}  // namespace
}  // namespace quillo::interop
