// The customer behind each number through the real window: kept beside the
// list in details.dat, merged by number from pastes and imports, shown in the
// 运单号 tooltip, the route window and chosen columns, found by the find box,
// and carried through an export and back.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include "files/file_bytes.h"
#include "interop/number_details_file.h"
#include "numbers/number_details.h"
#include "query_window/intake/number_details_book.h"
#include "query_window/overview/customer_columns.h"
#include "query_window/popups/route_detail_window.h"
#include "query_window_fixture.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

using numbers::NumberDetails;
using numbers::NumberDetailsMap;

// Three numbers with their customers, as a shop's sheet is pasted.
const QString kShopPaste = QStringLiteral(
    "运单号\t收件人\t手机\t订单号\n"
    "YT1234567890123\t张伟\t138 1234 9911\tA-1001\n"
    "YT1234567890124\t王芳\t13900002222\tA-1002\n"
    "YT1234567890125\t张三\t13900003333\tB-77\n");

class CustomerDetailsTest : public QueryWindowFixture {
protected:
    void AddPasted(const QString& text) {
        window_->PasteBox()->setPlainText(text);
        Click(window_->AddButton());
    }
    QString DetailsPath() const { return interop::NumberDetailsPath(dir_.path()); }
    // The customer fields: each number's entry time (kept for 揽收超时, and
    // tested with it) is left out.
    NumberDetailsMap DetailsFile() const {
        NumberDetailsMap details = interop::LoadNumberDetails(DetailsPath()).details;
        for (auto it = details.begin(); it != details.end();) {
            it->second.entered_at.clear();
            it = it->second.Empty() ? details.erase(it) : std::next(it);
        }
        return details;
    }
    // The book's details without the entry times.
    NumberDetailsMap Customers() const {
        NumberDetailsMap details = window_->DetailsBook()->Snapshot();
        for (auto it = details.begin(); it != details.end();) {
            it->second.entered_at.clear();
            it = it->second.Empty() ? details.erase(it) : std::next(it);
        }
        return details;
    }
    NumberDetails Of(const std::string& number) const {
        NumberDetails details = window_->DetailsBook()->Of(number);
        details.entered_at.clear();
        return details;
    }
    QString ToolTip(toolkit::WaybillListView* list, int row, int column) const {
        return list->Model().data(list->Model().index(row, column), Qt::ToolTipRole).toString();
    }
    int RowOf(const std::string& number) const {
        return window_->MainList()->Model().FindRow(engine::kColumnWaybill, number);
    }
    QString Write(const char* name, const std::string& bytes) {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(files::WriteFileAtomically(path, bytes));
        return path;
    }
    void Find(const QString& text) {
        window_->FindBox()->setText(text);
        window_->FindNumber();
    }
};

TEST_F(CustomerDetailsTest, APastedCustomerIsKeptBesideTheListAndOnlyForListedNumbers) {
    WriteDat("SF1400000001&\r\n");
    // details.dat from an earlier run: a number no longer listed, and the
    // carrier of one that is.
    ASSERT_TRUE(interop::SaveNumberDetails(
        DetailsPath(), {{"GONE12345678", {"", "1234", Gbk("旧客户"), ""}},
                        {"SF1400000001", {Gbk("顺丰速运"), "", "", ""}}}));
    Open();
    AddPasted(kShopPaste);

    // dat.dat keeps its one line per number.
    EXPECT_EQ(Dat(), "SF1400000001&\r\nYT1234567890123&\r\nYT1234567890124&\r\n"
                     "YT1234567890125&\r\n");
    const NumberDetailsMap expected = {
        {"SF1400000001", {Gbk("顺丰速运"), "", "", ""}},
        {"YT1234567890123", {"", "9911", Gbk("张伟"), "A-1001"}},
        {"YT1234567890124", {"", "2222", Gbk("王芳"), "A-1002"}},
        {"YT1234567890125", {"", "3333", Gbk("张三"), "B-77"}}};
    EXPECT_EQ(DetailsFile(), expected);
    struct stat info {};
    ASSERT_EQ(::stat(DetailsPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The number's cell names its customer; a number without one shows itself.
    toolkit::WaybillListView* list = window_->MainList();
    EXPECT_EQ(ToolTip(list, RowOf("YT1234567890124"), engine::kColumnWaybill),
              QStringLiteral("YT1234567890124\n收件人：王芳\n订单号：A-1002\n电话尾号：2222"));
    EXPECT_EQ(ToolTip(list, RowOf("SF1400000001"), engine::kColumnWaybill),
              QStringLiteral("SF1400000001"));

    // A deleted number's customer leaves the file with it (written right
    // after dat.dat, so a kill between the two never leaves a listed number
    // without its customer); the undo brings it back.
    window_->MainList()->SelectRow(RowOf("YT1234567890124"));
    window_->DeleteSelectedRows();
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return DetailsFile().count("YT1234567890124") == 0; }, 10000));
    ASSERT_TRUE(window_->UndoDelete());
    EXPECT_EQ(DetailsFile(), expected);

    // The next start reads them again.
    window_.reset();
    Open();
    EXPECT_EQ(ToolTip(window_->MainList(), 2, engine::kColumnWaybill),
              QStringLiteral("YT1234567890124\n收件人：王芳\n订单号：A-1002\n电话尾号：2222"));
}

// A details.dat Quillo cannot use (a FIFO, a link to /dev/zero, a folder,
// one comment line on top, a later version) is never written over: a notice
// names it and says what to do, this session's customers stay in memory
// (shown and found as usual), and once the user moves the file aside the
// next save writes them. A later version's customers still show.
TEST_F(CustomerDetailsTest, AnUnusableDetailsFileIsNamedKeptAsideAndNeverWrittenOver) {
    const QString path = DetailsPath();
    const QByteArray name = QFile::encodeName(path);
    // From version 2 on the texts are UTF-8, as this source is.
    const std::string later =
        "Quillo number details\t9\r\nSF1400000001\t\t1234\t旧客户\t\tfield of version 9\r\n";
    const std::string commented = "# my notes\r\nQuillo number details\t2\r\nSF1400000001\t\t1234\r\n";
    const struct {
        const char* what;
        std::function<void()> make;
        bool showsOld;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); }, false},
        {"/dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0); }, false},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, false},
        {"comment on top", [&] { Write("details.dat", commented); }, false},
        {"later version", [&] { Write("details.dat", later); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDat("SF1400000001&\r\n");
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        const std::string bytesBefore = S_ISREG(before.st_mode) ? files::ReadFileBytes(path) : "";
        notices_.clear();
        Open();
        bool told = false;
        for (const auto& notice : notices_) {
            told = told || (notice.kind == 3 &&
                            notice.text.find(Gbk("无法使用客户信息文件")) != std::string::npos &&
                            notice.text.find("details.dat") != std::string::npos &&
                            notice.text.find(Gbk("移到别处或改名")) != std::string::npos);
        }
        EXPECT_TRUE(told);
        EXPECT_EQ(Of("SF1400000001").recipient, c.showsOld ? Gbk("旧客户") : "");

        AddPasted(kShopPaste);
        ASSERT_TRUE(window_->SaveNumberList());
        QCoreApplication::processEvents();
        EXPECT_EQ(Of("YT1234567890124").recipient, Gbk("王芳"));
        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(files::ReadFileBytes(path), bytesBefore);
        }

        // Moved aside by the user: the next save writes this session's customers.
        const QString aside = path + QStringLiteral(".old");
        ASSERT_EQ(::rename(name.constData(), QFile::encodeName(aside).constData()), 0);
        AddPasted(QStringLiteral("运单号\t收件人\nZT5550000001\t李娜\n"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return DetailsFile().count("YT1234567890124") == 1; }, 10000));
        EXPECT_EQ(DetailsFile().at("YT1234567890124").recipient, Gbk("王芳"));
        EXPECT_EQ(DetailsFile().at("ZT5550000001").recipient, Gbk("李娜"));

        window_.reset();
        ASSERT_TRUE(QFile::remove(path));
        if (QFileInfo(aside).isDir() && !QFileInfo(aside).isSymLink()) {
            ASSERT_TRUE(QDir().rmdir(aside));
        } else {
            ASSERT_TRUE(QFile::remove(aside));
        }
    }
}

// The customers of an import go to their numbers, also when the list changed
// while the file was read, and also to numbers already listed (skipped as
// duplicates).
TEST_F(CustomerDetailsTest, AnImportsCustomersGoToTheirNumbers) {
    WriteDat("A1234567&\r\nYT1234567890123&\r\n");
    Open();
    const QString file = Write("shop.csv",
                               "运单号,收件人,电话,订单编号\r\n"
                               "YT1234567890124,李娜,13912340001,X-9\r\n"
                               "YT1234567890123,张伟,138 1234 9911,\r\n");
    ASSERT_TRUE(window_->ImportNumbersFromFile(file));
    window_->MainList()->SelectRow(0);
    window_->DeleteSelectedRows();
    AddPasted(QStringLiteral("C1234567"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->ImportRunning(); }, 60000));
    ASSERT_EQ(Numbers(),
              (std::vector<std::string>{"YT1234567890123", "C1234567", "YT1234567890124"}));
    EXPECT_EQ(Of("YT1234567890123"), (NumberDetails{"", "9911", Gbk("张伟"), ""}));
    EXPECT_EQ(Of("YT1234567890124"), (NumberDetails{"", "0001", Gbk("李娜"), "X-9"}));
    EXPECT_TRUE(Of("C1234567").Empty());
    EXPECT_EQ(DetailsFile().size(), 2u);
}

// A sheet's carrier column gives the carrier by the carriers table's name;
// a name the table does not know is not kept (recognition finds it then).
TEST_F(CustomerDetailsTest, ASheetsCarrierIsKeptByTheCarriersTablesName) {
    Open();
    AddPasted(QStringLiteral("运单号\t快递公司\nYT1234567890123\t圆通\n"
                             "YT1234567890124\t某某物流\nSF1400000001\t顺丰\n"));
    ASSERT_EQ(Numbers().size(), 3u);
    EXPECT_EQ(window_->DetailsBook()->Hints("YT1234567890123").carrier, Gbk("圆通速递"));
    EXPECT_EQ(window_->DetailsBook()->Hints("YT1234567890124").carrier, "");
    EXPECT_EQ(DetailsFile(), (NumberDetailsMap{{"SF1400000001", {Gbk("顺丰速运"), "", "", ""}},
                                               {"YT1234567890123", {Gbk("圆通速递"), "", "", ""}}}));
}

TEST_F(CustomerDetailsTest, TheHeaderChoosesCustomerColumnsOffByDefaultAndRemembered) {
    Open();
    AddPasted(kShopPaste);
    window_->show();
    toolkit::WaybillListView* main = window_->MainList();
    const auto& model = main->Model();
    // By default the ten columns, as titled.
    ASSERT_EQ(model.columnCount(), engine::kColumnCount);
    for (int column = 0; column < engine::kColumnCount; ++column) {
        EXPECT_EQ(toolkit::ToGbk(model.headerData(column, Qt::Horizontal).toString()),
                  engine::WaybillColumns()[static_cast<size_t>(column)].title);
    }

    // A right-click on the titles offers the columns; the list menu stays shut.
    QHeaderView* header = main->horizontalHeader();
    const QPoint at(20, header->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &click);
    QMenu* chooser = window_->Customer()->HeaderMenu();
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_FALSE(window_->ListMenu()->isVisible());
    QStringList offered;
    for (QAction* action : chooser->actions()) offered << action->text();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("收件人"), QStringLiteral("订单号"),
                                    QStringLiteral("电话后四位")}));
    chooser->actions()[2]->trigger();  // 电话后四位
    chooser->actions()[0]->trigger();  // 收件人
    chooser->close();

    for (toolkit::WaybillListView* list : {main, window_->FilteredList()}) {
        ASSERT_EQ(list->Model().columnCount(), engine::kColumnCount + 2);
        EXPECT_EQ(list->Model().headerData(engine::kColumnCount, Qt::Horizontal).toString(),
                  QStringLiteral("收件人"));
        EXPECT_EQ(list->Model().headerData(engine::kColumnCount + 1, Qt::Horizontal).toString(),
                  QStringLiteral("电话后四位"));
        EXPECT_GT(list->columnWidth(engine::kColumnCount), 20);
    }
    const int row = RowOf("YT1234567890124");
    EXPECT_EQ(model.data(model.index(row, engine::kColumnCount)).toString(),
              QStringLiteral("王芳"));
    EXPECT_EQ(model.data(model.index(row, engine::kColumnCount + 1)).toString(),
              QStringLiteral("2222"));
    // A later paste's customer shows at once.
    AddPasted(QStringLiteral("运单号\t收件人\nYT1234567890126\t赵六\n"));
    QTest::qWait(20);
    EXPECT_EQ(model.data(model.index(RowOf("YT1234567890126"), engine::kColumnCount)).toString(),
              QStringLiteral("赵六"));

    // Remembered: the next start shows the same columns.
    window_.reset();
    Open();
    EXPECT_EQ(window_->MainList()->Model().columnCount(), engine::kColumnCount + 2);
    EXPECT_TRUE(window_->Customer()->Shown(CustomerColumns::kRecipient));
    EXPECT_FALSE(window_->Customer()->Shown(CustomerColumns::kOrderId));
    window_->Customer()->SetShown(CustomerColumns::kRecipient, false);
    window_->Customer()->SetShown(CustomerColumns::kPhoneTail, false);
    EXPECT_EQ(window_->MainList()->Model().columnCount(), engine::kColumnCount);
    window_.reset();
    Open();
    EXPECT_EQ(window_->MainList()->Model().columnCount(), engine::kColumnCount);
}

TEST_F(CustomerDetailsTest, FindSelectsEachRowWhoseCustomerMatchesInTurn) {
    Open();
    AddPasted(kShopPaste);
    const auto selected = [this] { return window_->MainList()->SelectedRow(); };
    struct Step {
        const char* text;
        int row;  // -1: not found
    };
    const std::vector<Step> steps = {
        {"张", 0},    {"张", 2},     {"张", 0},  // part of the name, each match in turn
        {"9911", 0},  {"2222", 1},             // the phone's tail
        {"A-1002", 1}, {"1002", 1},  {"B-77", 2},  // the order id, whole or its tail
        {"YT1234567890125", 2},                 // a number, as ever
        {"李", -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        notices_.clear();
        Find(QString::fromUtf8(step.text));
        if (step.row < 0) {
            EXPECT_EQ(LastNoticeText(), Gbk("对不起，没有找到您要查询的订单号！"));
        } else {
            EXPECT_EQ(selected(), step.row);
            EXPECT_TRUE(notices_.empty());
        }
    }
}

TEST_F(CustomerDetailsTest, AnExportCarriesTheCustomersAndReadsThemBack) {
    WriteDat("SF1400000001&\r\n");
    Open();
    AddPasted(kShopPaste);
    const NumberDetailsMap before = Customers();
    for (const char* name : {"out.csv", "out.xlsx"}) {
        SCOPED_TRACE(name);
        const QString path = dir_.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(window_->ExportVisibleList(path, interop::CsvEncoding::kUtf8));
        if (QString::fromUtf8(name).endsWith(QStringLiteral(".csv"))) {
            const std::string csv = files::ReadFileBytes(path);
            const std::string header = csv.substr(0, csv.find("\r\n"));
            EXPECT_NE(header.find(R"(,"收件人","订单号","电话后四位")"), std::string::npos)
                << header;
        }
        window_->DeleteAllRows();
        EXPECT_TRUE(Customers().empty());
        ASSERT_TRUE(Import(path));
        EXPECT_EQ(Numbers(), (std::vector<std::string>{"SF1400000001", "YT1234567890123",
                                                       "YT1234567890124", "YT1234567890125"}));
        EXPECT_EQ(Customers(), before);
    }
}

TEST_F(CustomerDetailsTest, TheRouteWindowNamesTheCustomer) {
    Open();
    AddPasted(kShopPaste);
    window_->show();
    toolkit::WaybillTableModel& model = window_->MainList()->Model();
    model.SetCell(1, engine::kColumnCarrier, Gbk("圆通速递"));
    model.SetCell(1, engine::kColumnRoute, Gbk("2024-05-01 10:00 已签收[换行]"));
    QString customer;
    std::string route;
    QTimer::singleShot(0, window_.get(), [&] {
        auto* window = qobject_cast<RouteDetailWindow*>(QApplication::activeModalWidget());
        if (window == nullptr) return;
        if (window->CustomerLabel() != nullptr) customer = window->CustomerLabel()->text();
        route = toolkit::EditBoxText(window->RouteBox());
        window->close();
    });
    toolkit::WaybillListView* list = window_->MainList();
    const QPoint at = list->visualRect(list->model()->index(1, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(customer, QStringLiteral("收件人：王芳    订单号：A-1002    电话尾号：2222"));
    // The route text (what 复制走件流程 copies) is as before.
    EXPECT_EQ(route, RouteDetailWindow::RouteText("YT1234567890124", Gbk("圆通速递"),
                                                  Gbk("2024-05-01 10:00 已签收[换行]")));
}

}  // namespace
}  // namespace quillo::ui
