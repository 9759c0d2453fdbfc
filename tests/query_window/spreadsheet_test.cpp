// Spreadsheets through the real window: paste of spreadsheet rows, import of
// each file kind with duplicates and "&", and exports read back by an
// independent reader (openpyxl, Python's csv module).
#include <sys/stat.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QProcess>
#include <QRadioButton>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "files/file_bytes.h"
#include "files/ini_file.h"
#include "query_window/settings/extra_switches.h"
#include "query_window_fixture.h"
#include "store/results_store.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_table_model.h"
#include "unreadable_file.h"

namespace quillo::ui {
namespace {

using Json = nlohmann::json;

class SpreadsheetTest : public QueryWindowFixture {
protected:
    // spreadsheet_tool.py's output, parsed.
    static Json Tool(const QString& command, const QString& path) {
        QProcess tool;
        tool.start(QStringLiteral(QUILLO_PYTHON),
                   {QStringLiteral(QUILLO_SPREADSHEET_TOOL), command, path});
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return Json::parse(tool.readAllStandardOutput().toStdString(), nullptr, false);
    }

    QCheckBox* SkipDuplicatesSwitch() const {
        for (QCheckBox* box : window_->findChildren<QCheckBox*>()) {
            if (box->text() == QStringLiteral("跳过重复单号")) return box;
        }
        return nullptr;
    }

    void AddPasted(const QString& text) {
        window_->PasteBox()->setPlainText(text);
        Click(window_->AddButton());
    }

    QString Write(const char* name, const std::string& bytes) {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(files::WriteFileAtomically(path, bytes));
        return path;
    }
};

TEST_F(SpreadsheetTest, PasteTakesSpreadsheetRowsSkipsAHeaderAndRefusesAmpersand) {
    Open();
    Paste(QStringLiteral("运单号\t备注\n75286210300457\t王五\t北京\nYT1&2\nSF 100\n"));
    Click(window_->AddButton());
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"75286210300457", "SF100"}));
    EXPECT_EQ(Column(engine::kColumnRemark), (std::vector<std::string>{Gbk("王五"), ""}));
    EXPECT_EQ(Dat(), "75286210300457&" + Gbk("王五") + "\r\nSF100&\r\n");
    EXPECT_EQ(LastNoticeText(),
              Gbk("单号已经成功保存，共保存2个单号（跳过表头1行）；含“&”的单号未添加：YT1&2"));
    EXPECT_EQ(notices_.back().kind, 3);
}

// A paste's duplicates are told under the paste box, with or without the
// switch; the save notice keeps its own text.
TEST_F(SpreadsheetTest, PasteSkipsDuplicatesOnlyWithTheSwitchAndTellsThemEitherWay) {
    WriteDat("A1234&\r\nB1234&old\r\n");
    Open();
    window_->show();
    QCheckBox* skip = SkipDuplicatesSwitch();
    ASSERT_NE(skip, nullptr);
    EXPECT_FALSE(skip->isChecked());
    QLabel* told = window_->DuplicatesLabel();
    EXPECT_FALSE(told->isVisible());

    AddPasted(QStringLiteral("E1234\r\nE1234\r\nC1234"));
    EXPECT_EQ(LastNoticeText(), Gbk("单号已经成功保存，共保存5个单号"));
    EXPECT_TRUE(told->isVisible());
    EXPECT_EQ(told->text(),
              QStringLiteral("有1个单号已在列表中，仍已添加；勾选“跳过重复单号”可不再重复添加"));
    window_->DeleteAllRows();
    WriteDat("A1234&\r\nB1234&old\r\n");
    window_.reset();
    Open();
    window_->show();
    told = window_->DuplicatesLabel();

    AddPasted(QStringLiteral("A1234\r\nB1234"));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A1234", "B1234", "A1234", "B1234"}));
    EXPECT_EQ(LastNoticeText(), Gbk("单号已经成功保存，共保存4个单号"));
    EXPECT_EQ(told->text(),
              QStringLiteral("有2个单号已在列表中，仍已添加；勾选“跳过重复单号”可不再重复添加"));
    // A paste without duplicates takes the line away.
    AddPasted(QStringLiteral("F1234"));
    EXPECT_EQ(LastNoticeText(), Gbk("单号已经成功保存，共保存5个单号"));
    EXPECT_FALSE(told->isVisible());

    window_->DeleteAllRows();
    WriteDat("A1234&\r\nB1234&old\r\n");
    window_.reset();
    Open();
    skip = SkipDuplicatesSwitch();
    skip->click();
    AddPasted(QStringLiteral("A1234\tfilled\r\nB1234\tnot used\r\nD1234\r\nD1234\tlate"));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"A1234", "B1234", "D1234"}));
    EXPECT_EQ(Column(engine::kColumnRemark), (std::vector<std::string>{"filled", "old", "late"}));
    EXPECT_EQ(LastNoticeText(), Gbk("单号已经成功保存，共保存3个单号"));
    EXPECT_EQ(window_->DuplicatesLabel()->text(),
              QStringLiteral("有3个单号已在列表中，已跳过（跳过重复单号）"));
    EXPECT_EQ(Dat(), "A1234&filled\r\nB1234&old\r\nD1234&late\r\n");

    // Kept in softset.ini.
    window_.reset();
    Open();
    EXPECT_TRUE(SkipDuplicatesSwitch()->isChecked());
}

TEST_F(SpreadsheetTest, ImportReadsEachFileKindAndNeverAddsANumberTwice) {
    Open();
    struct Step {
        const char* file;
        std::string bytes;  // empty: the openpyxl workbook
        std::string notice;
        int kind;
        std::vector<std::string> numbersAfter;
    };
    const std::vector<Step> steps = {
        {"orders.csv",
         Gbk("序号,运单号,备注\r\n1,YT1000001,王五\r\n2,\"=\"\"752862103004571\"\"\",\r\n"),
         Gbk("新增2个单号（跳过表头1行）"),
         1,
         {"YT1000001", "752862103004571"}},
        {"list.tsv",
         "SF2000001\t\xE6\x9D\x8E\xE5\x9B\x9B\nSF2000002\n",  // UTF-8
         Gbk("新增2个单号"),
         1,
         {"YT1000001", "752862103004571", "SF2000001", "SF2000002"}},
        {"dups.txt",
         "YT1000001\r\nSF2000002\tsecond\r\nSF2000002\r\nA&B1\r\n",
         Gbk("新增0个单号（重复3个）；含“&”的单号未添加：A&B1"),
         3,
         {"YT1000001", "752862103004571", "SF2000001", "SF2000002"}},
        {"long.txt",
         "7528621030045712\r\n73100012345678901234\r\n",
         Gbk("新增2个单号"),
         1,
         {"YT1000001", "752862103004571", "SF2000001", "SF2000002", "7528621030045712",
          "73100012345678901234"}},
        {"orders.xlsx",
         "",
         Gbk("新增3个单号（跳过表头1行、合计1行，重复2个）；含“&”的单号未添加：YT12&34"),
         3,
         {"YT1000001", "752862103004571", "SF2000001", "SF2000002", "7528621030045712",
          "73100012345678901234", "75286210300457", "000012345678", "SF1234567890"}},
    };
    for (const Step& step : steps) {
        QString path;
        if (step.bytes.empty()) {
            path = dir_.filePath(QString::fromUtf8(step.file));
            Tool(QStringLiteral("make-xlsx"), path);
        } else {
            path = Write(step.file, step.bytes);
        }
        ASSERT_TRUE(Import(path)) << step.file;
        EXPECT_EQ(LastNoticeText(), step.notice) << step.file;
        EXPECT_EQ(notices_.back().kind, step.kind) << step.file;
        EXPECT_EQ(Numbers(), step.numbersAfter) << step.file;
    }
    // Remarks: from the files, and a duplicate's remark in an empty one.
    EXPECT_EQ(Column(engine::kColumnRemark),
              (std::vector<std::string>{Gbk("王五"), "", Gbk("李四"), "second", "", Gbk("易碎"),
                                        Gbk("急件"), "", Gbk("第二行备注")}));
    EXPECT_EQ(Dat().substr(0, 16), "YT1000001&" + Gbk("王五") + "\r\n");

    const QString broken = Write("broken.xlsx", std::string("PK\x03\x04junk", 8));
    ASSERT_TRUE(Import(broken));
    EXPECT_EQ(LastNoticeText(), Gbk("导入失败：不是有效的xlsx表格（无法解开压缩包）"));
    EXPECT_EQ(notices_.back().kind, 3);
    EXPECT_EQ(Numbers().size(), 9u);
}

TEST_F(SpreadsheetTest, AnImportWhileTheListLoadsGoesAfterItCheckedAgainstAllOfIt) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += "N" + std::to_string(i) + "&r\r\n";
    WriteDat(bytes);
    const QString file = Write("late.txt", "N199999\r\nNEW12345\r\n");
    int rowsAtImport = -1;
    QTimer::singleShot(0, [&] {
        rowsAtImport = window_->MainList()->Model().RowCount();
        window_->ImportNumbersFromFile(file);
    });
    Open();
    ASSERT_GE(rowsAtImport, 0) << "no event was served while loading";
    EXPECT_LT(rowsAtImport, 199999);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->ImportRunning(); }, 60000));
    ASSERT_EQ(Numbers().size(), 200001u);
    EXPECT_EQ(Numbers().back(), "NEW12345");
    EXPECT_EQ(LastNoticeText(), Gbk("新增1个单号（重复1个）"));
    EXPECT_EQ(Dat(), bytes + "NEW12345&\r\n");
}

// The list changes while the file is read (a delete and a paste in the
// first moments, the row count the same again): a remark from the file still
// lands on its own number, never on the row that now stands where it was.
TEST_F(SpreadsheetTest, AnImportFillsRemarksByNumberWhenTheListChangedMeanwhile) {
    WriteDat("A1234567&\r\nB1234567&\r\n");
    Open();
    const QString file = Write("remarks.txt", "B1234567\tfor B\r\nN1234567\tnew\r\n");
    ASSERT_TRUE(window_->ImportNumbersFromFile(file));
    // Before the read's result is taken in (it comes through the event loop).
    window_->MainList()->SelectRow(0);
    window_->DeleteSelectedRows();
    AddPasted(QStringLiteral("C1234567"));
    ASSERT_EQ(Numbers(), (std::vector<std::string>{"B1234567", "C1234567"}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->ImportRunning(); }, 60000));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"B1234567", "C1234567", "N1234567"}));
    EXPECT_EQ(Column(engine::kColumnRemark), (std::vector<std::string>{"for B", "", "new"}));
    EXPECT_EQ(LastNoticeText(), Gbk("新增1个单号（重复1个）"));
}

TEST_F(SpreadsheetTest, ExportsReadBackWithTheirDigitsRouteRemarksAndColours) {
    WriteDat("75286210300457&" + Gbk("王五") + "\r\n0012345678901&\r\nYT1&=1+1\r\n");
    Open();
    toolkit::WaybillTableModel& model = window_->MainList()->Model();
    model.SetCell(0, engine::kColumnCarrier, Gbk("圆通速递"));
    model.SetCell(0, engine::kColumnLastContent, Gbk("已签收"));
    model.SetCell(0, engine::kColumnStatus, Gbk("已签收"));
    model.SetCell(0, engine::kColumnRoute,
                  Gbk("2024-05-01 10:00 已签收[换行]2024-04-30 09:00 揽收[换行]"));
    model.SetRowColour(0, 0xFF0000, 0xFF000000);  // blue (0x00BBGGRR)

    const QString xlsx = dir_.filePath(QStringLiteral("out.xlsx"));
    ASSERT_TRUE(window_->ExportVisibleList(xlsx));
    EXPECT_EQ(LastNoticeText(), Gbk("数据导出成功，共导出3条记录"));
    Json book = Tool(QStringLiteral("read-xlsx"), xlsx);
    ASSERT_TRUE(book.is_object());
    EXPECT_EQ(book["sheets"], 1);
    EXPECT_EQ(book["freeze"], "A2");
    const Json& rows = book["rows"];
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> header;
    for (const Json& cell : rows[0]) {
        header.push_back(cell["value"]);
        EXPECT_TRUE(cell["bold"].get<bool>());
    }
    EXPECT_EQ(header, (std::vector<std::string>{"运单号", "快递公司", "发件时间", "发件记录",
                                                "最后扫描时间", "最后记录", "最后状态", "备注",
                                                "走件流程"}));
    // Every written cell is a text cell, the numbers whole.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        for (const Json& cell : rows[r]) {
            if (!cell["value"].is_null()) {
                EXPECT_EQ(cell["type"], "str") << cell.dump();
            }
        }
    }
    EXPECT_EQ(rows[1][0]["value"], "75286210300457");
    EXPECT_EQ(rows[2][0]["value"], "0012345678901");
    EXPECT_EQ(rows[3][0]["value"], "YT1");
    EXPECT_EQ(rows[1][7]["value"], "王五");
    EXPECT_EQ(rows[3][7]["value"], "=1+1");  // a text cell, never a formula
    EXPECT_EQ(rows[1][8]["value"], "2024-05-01 10:00 已签收\n2024-04-30 09:00 揽收");
    EXPECT_TRUE(rows[1][8]["wrap"].get<bool>());
    EXPECT_EQ(rows[1][0]["colour"], "FF0000FF");
    EXPECT_TRUE(rows[2][0]["colour"].is_null());

    const QString csv = dir_.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(window_->ExportVisibleList(csv));
    const Json lines = Tool(QStringLiteral("read-csv"), csv);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], Json({"序号", "运单号", "快递公司", "发件时间", "发件记录", "最后扫描时间",
                              "最后记录", "最后状态", "备注", "走件流程"}));
    EXPECT_EQ(lines[1][0], "1");
    EXPECT_EQ(lines[1][1], "=\"75286210300457\"");
    EXPECT_EQ(lines[2][1], "=\"0012345678901\"");
    EXPECT_EQ(lines[3][8], "'=1+1");
    EXPECT_EQ(lines[1][9], "2024-05-01 10:00 已签收\n2024-04-30 09:00 揽收");
    const std::string bytes = files::ReadFileBytes(csv);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    // From a filtered list: the remarks and colours of the matching main rows.
    window_->ShowSignedRadio()->click();
    ASSERT_EQ(window_->VisibleList(), window_->FilteredList());
    ASSERT_TRUE(window_->ExportVisibleList(xlsx));
    book = Tool(QStringLiteral("read-xlsx"), xlsx);
    ASSERT_EQ(book["rows"].size(), 2u);
    EXPECT_EQ(book["rows"][1][0]["value"], "75286210300457");
    EXPECT_EQ(book["rows"][1][7]["value"], "王五");
    EXPECT_EQ(book["rows"][1][0]["colour"], "FF0000FF");
    ASSERT_TRUE(window_->ExportVisibleList(csv));
    EXPECT_EQ(Tool(QStringLiteral("read-csv"), csv)[1][8], "王五");
    // The main row changed since (a run's answer): the copy still brings its
    // remark and colour.
    model.SetCell(0, engine::kColumnLastContent, Gbk("已签收，本人"));
    ASSERT_TRUE(window_->ExportVisibleList(xlsx));
    book = Tool(QStringLiteral("read-xlsx"), xlsx);
    ASSERT_EQ(book["rows"].size(), 2u);
    EXPECT_EQ(book["rows"][1][7]["value"], "王五");
    EXPECT_EQ(book["rows"][1][0]["colour"], "FF0000FF");

    // A folder that cannot be written: the failure notice, no file.
    EXPECT_FALSE(window_->ExportVisibleList(dir_.filePath(QStringLiteral("none/out.xlsx"))));
    EXPECT_EQ(notices_.back().kind, 3);
}

TEST_F(SpreadsheetTest, ASellersSheetImportsOffTheGuiThreadAndACancelAddsNothing) {
    WriteDat("YT1234567890123&\r\n");
    Open();
    const QString sellers = dir_.filePath(QStringLiteral("sellers.xlsx"));
    Tool(QStringLiteral("make-sellers"), sellers);

    // Cancelled at once: the read ends by itself, nothing is added or saved.
    notices_.clear();
    ASSERT_TRUE(window_->ImportNumbersFromFile(sellers));
    EXPECT_TRUE(window_->ImportRunning());
    EXPECT_FALSE(window_->ImportNumbersFromFile(sellers)) << "one import at a time";
    window_->FileImport()->Cancel();
    EXPECT_FALSE(window_->ImportRunning());
    QTest::qWait(500);
    EXPECT_EQ(Numbers(), std::vector<std::string>{"YT1234567890123"});
    EXPECT_EQ(Dat(), "YT1234567890123&\r\n");
    EXPECT_TRUE(notices_.empty());

    // Read whole: exactly the waybill numbers, the one already listed skipped.
    ASSERT_TRUE(Import(sellers));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"YT1234567890123", "75286210300457",
                                                   "SF1400012345678", "SF1400012345679"}));
    EXPECT_EQ(Column(engine::kColumnRemark),
              (std::vector<std::string>{Gbk("急件"), "", Gbk("第一箱"), Gbk("第二箱")}));
    EXPECT_EQ(LastNoticeText(), Gbk("新增3个单号（跳过表头3行、合计1行、无单号1行，重复1个）"));
    EXPECT_EQ(notices_.back().kind, 1);
}

// An export of a long list with stored routes is written off the GUI
// thread: the window serves its events meanwhile, and the routes read for
// it from results.db are not kept in the list afterwards.
TEST_F(SpreadsheetTest, AnExportRunsOffTheGuiThreadAndKeepsNoRoute) {
    constexpr int kRows = 30000;
    ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")),
                                         "save_results", "save_results", "1"));
    std::string dat;
    {
        store::OpenStatus status;
        auto results = store::ResultsStore::Open(
            dir_.filePath(QStringLiteral("results.db")).toStdString(), status);
        ASSERT_TRUE(results);
        for (int i = 0; i < kRows; ++i) {
            store::StoredResult r;
            r.number = "YT" + std::to_string(7000000000LL + i);
            dat += r.number + "&\r\n";
            r.cells = {Gbk("圆通速递"), "2024-03-01 08:00:00", "first", "2024-03-09 10:00:00",
                       "last", Gbk("运输中"), ""};
            for (int k = 0; k < 6; ++k) r.cells.route += "2024-03-0" + std::to_string(k + 1) + " scan " + std::to_string(i) + Gbk("[换行]");
            r.queriedAt = 1710000000;
            r.succeeded = true;
            results->Record(std::move(r));
        }
        ASSERT_TRUE(results->Flush(std::chrono::minutes(2)));
    }
    WriteDat(dat);
    Open();
    const auto& model = window_->MainList()->Model();
    ASSERT_EQ(model.RowCount(), kRows);
    ASSERT_EQ(model.RawCell(kRows - 1, engine::kColumnRoute), toolkit::WaybillTableModel::NotLoaded());

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(5);
    const QString path = dir_.filePath(QStringLiteral("long.csv"));
    ASSERT_TRUE(window_->ExportVisibleList(path, interop::CsvEncoding::kUtf8));
    tick.stop();
    EXPECT_GT(ticks, 0) << "no event was served while the file was written";
    // Every route went out, read in the list's order; none stayed behind.
    const std::string csv = files::ReadFileBytes(path);
    EXPECT_NE(csv.find("scan " + std::to_string(kRows - 1) + "\"\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\"YT" + std::to_string(7000000000LL + kRows - 1) + "\""), std::string::npos);
    EXPECT_EQ(model.RawCell(kRows - 1, engine::kColumnRoute), toolkit::WaybillTableModel::NotLoaded());
    EXPECT_EQ(model.RawCell(0, engine::kColumnRoute), toolkit::WaybillTableModel::NotLoaded());
}

TEST_F(SpreadsheetTest, OurUtf8ExportImportsBackUnchanged) {
    WriteDat("0012345678901&" + Gbk("易碎") + "\r\nYT1&=1+1\r\n");
    Open();
    const QString path = dir_.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(window_->ExportVisibleList(path, interop::CsvEncoding::kUtf8));
    EXPECT_EQ(files::ReadFileBytes(path).substr(0, 3), "\xEF\xBB\xBF");
    window_->DeleteAllRows();
    ASSERT_TRUE(Import(path));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"0012345678901", "YT1"}));
    EXPECT_EQ(Column(engine::kColumnRemark), (std::vector<std::string>{Gbk("易碎"), "=1+1"}));
}

TEST_F(SpreadsheetTest, AnExportRefusesATargetWeMayNotWriteAndCleansUpAfterCrashedExports) {
    WriteDat("YT1&\r\n");
    Open();
    for (const char* name : {"old.xlsx", "old.csv"}) {
        const QString path = Write(name, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        bool exported = true;
        {
            // As an ordinary user, as `cp` would be refused.
            test_support::DacOverrideOff asUser;
            exported = window_->ExportVisibleList(path);
        }
        EXPECT_FALSE(exported) << name;
        EXPECT_EQ(notices_.back().text,
                  toolkit::ToGbk(QStringLiteral("数据导出失败：没有写入权限（%1）").arg(path)));
        EXPECT_EQ(notices_.back().kind, 3);
        EXPECT_EQ(files::ReadFileBytes(path), "old");
        EXPECT_EQ(QFileInfo(path).permissions() & QFile::WriteOwner, QFile::Permissions());
    }

    // What a crashed export of the same target left is removed, and only that.
    const QString stale = dir_.filePath(QStringLiteral(".out.csv.tmp-a1B2c3"));
    const QString other = dir_.filePath(QStringLiteral(".other.csv.tmp-a1B2c3"));
    Write(".out.csv.tmp-a1B2c3", "half");
    Write(".other.csv.tmp-a1B2c3", "half");
    ASSERT_TRUE(window_->ExportVisibleList(dir_.filePath(QStringLiteral("out.csv"))));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(other));
}

}  // namespace
}  // namespace quillo::ui
