// The overview beyond the specified filters: family counts that are filters,
// 问题件, the carrier drop-down, copying, and re-querying part of the list
// against the loopback service.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>
#include <random>
#include <set>

#include "demo_service.h"
#include "demo_trace.h"
#include "engine/status_families.h"
#include "files/ini_file.h"
#include "parcels/row_rules.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/status_line.h"
#include "query_window/run/results_memory.h"
#include "query_window/run/run_scope.h"
#include "query_window/problems/problem_digest.h"
#include "query_window/problems/handling_actions.h"
#include "interop/number_details_file.h"
#include "parcels/handling_state.h"
#include "query_window_fixture.h"
#include "text/scan_time.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

using engine::kColumnCarrier;
using engine::kColumnLastTime;
using engine::kColumnStatus;
using engine::kColumnWaybill;
using engine::StatusFamilies;
using engine::StatusFamily;
using text::ParseScanTime;

// One row of the fixed list: number, carrier, latest scan time, status (UTF-8).
struct FixedRow {
    const char* number;
    const char* carrier;
    const char* lastTime;
    const char* status;
};

// "Now" of the fixed list: 2024-03-10 12:00:00 local time.
std::int64_t FixedNow() { return *ParseScanTime("2024-03-10 12:00:00"); }

const std::vector<FixedRow>& FixedList() {
    static const std::vector<FixedRow> rows = {
        {"S1", "中通速递", "2024-03-09 10:00:00", "已签收"},
        {"D1", "中通速递", "2024-03-10 08:00:00", "正在派件中"},
        {"D2", "圆通速递", "2024-03-10 09:00:00", "已到达最后网点"},
        {"D3", "圆通速递", "2024-03-10 09:30:00", "待取件"},
        {"T1", "中通速递", "2024-03-09 20:00:00", "运输中"},
        {"T2", "韵达快递", "2024-03-01 08:00:00", "运输中"},  // stalled
        {"T3", "韵达快递", "2024-03-09 08:00:00", "清关中"},
        {"E1", "圆通速递", "2024-03-09 18:00:00", "签收异常"},
        {"E2", "中通速递", "2024-03-05 07:00:00", "拒绝签收"},
        {"E3", "韵达快递", "2024-03-08 07:00:00", "退回"},
        {"F1", "查询失败", "运单号已过期", "查询失败"},
        {"N1", "", "", ""},
        {"S2", "圆通速递", "2024-02-01 10:00:00", "已签收"},  // old, but signed
    };
    return rows;
}

class OverviewTest : public QueryWindowFixture {
protected:
    void OpenFixedList() {
        std::string dat;
        for (const FixedRow& row : FixedList()) dat += std::string(row.number) + "&\r\n";
        WriteDat(dat);
        Open();
        auto& model = window_->MainList()->Model();
        for (int i = 0; i < static_cast<int>(FixedList().size()); ++i) {
            const FixedRow& row = FixedList()[static_cast<size_t>(i)];
            model.SetCell(i, kColumnCarrier, Gbk(row.carrier));
            model.SetCell(i, kColumnLastTime, Gbk(row.lastTime));
            model.SetCell(i, kColumnStatus, Gbk(row.status));
        }
        window_->Results()->SetClockForTesting(FixedNow);
        window_->Overview()->RefreshCarriers();
        QCoreApplication::processEvents();
    }
    // The numbers the visible list shows, top to bottom.
    std::vector<std::string> Shown() const {
        toolkit::WaybillListView* list = window_->VisibleList();
        std::vector<std::string> numbers;
        for (int row : list->RowsInViewOrder()) {
            numbers.emplace_back(list->Model().Cell(row, kColumnWaybill));
        }
        return numbers;
    }
    QString Lead() {
        QCoreApplication::processEvents();
        return window_->StatusLabel()->text();
    }
    // The rows of each family by a count of our own.
    std::array<int, engine::kStatusFamilyCount> Recount() const {
        std::array<int, engine::kStatusFamilyCount> counts{};
        const parcels::ParcelRows& rows = window_->MainList()->Model().Rows();
        for (int row = 0; row < rows.Count(); ++row) {
            ++counts[static_cast<size_t>(
                StatusFamilies::Index(parcels::FamilyOf(rows.Facts(row))))];
        }
        return counts;
    }
};

TEST_F(OverviewTest, EachFamilyCountIsAFilterOfExactlyItsRows) {
    OpenFixedList();
    StatusLine& line = *window_->Status();
    const std::map<StatusFamily, std::vector<std::string>> expected = {
        {StatusFamily::Signed, {"S1", "S2"}},
        {StatusFamily::Delivering, {"D1", "D2", "D3"}},
        {StatusFamily::InTransit, {"T1", "T2", "T3"}},
        {StatusFamily::Exception, {"E1", "E2", "E3"}},
        {StatusFamily::Failed, {"F1"}},
        {StatusFamily::NotQueried, {"N1"}},
    };
    EXPECT_EQ(Lead(), QStringLiteral("共13单"));
    for (const auto& [family, numbers] : expected) {
        QToolButton* button = line.FamilyButton(family);
        EXPECT_EQ(button->text(), toolkit::FromGbk(StatusFamilies::Name(family)) +
                                      QStringLiteral(" %1").arg(numbers.size()));
        EXPECT_FALSE(button->accessibleName().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        // A live view: the main list itself, narrowed.
        EXPECT_TRUE(window_->MainList()->isVisibleTo(window_.get()));
        EXPECT_TRUE(window_->MainList()->ShowsPart());
        EXPECT_EQ(Shown(), numbers) << toolkit::FromGbk(StatusFamilies::Name(family)).toStdString();
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(Lead(), QStringLiteral("显示 %1 / 共13单").arg(numbers.size()));
        // No specified radio button claims this view.
        for (QRadioButton* radio : window_->FilterGroup()->findChildren<QRadioButton*>()) {
            EXPECT_FALSE(radio->isChecked());
        }
    }
    // A second click on the shown family returns to 显示全部.
    QTest::mouseClick(line.FamilyButton(StatusFamily::NotQueried), Qt::LeftButton);
    EXPECT_TRUE(window_->MainList()->isVisibleTo(window_.get()));
    EXPECT_TRUE(window_->ShowAllRadio()->isChecked());
    EXPECT_FALSE(line.FamilyButton(StatusFamily::NotQueried)->isChecked());
    EXPECT_EQ(Lead(), QStringLiteral("共13单"));

    // The specified filters keep matching exactly their status.
    window_->ShowDeliveringRadio()->click();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"D1"}));
    EXPECT_EQ(Lead(), QStringLiteral("显示 1 / 共13单"));
    window_->KeywordBox()->setText(QString());
    window_->KeywordButton()->click();
    EXPECT_EQ(Lead(), QStringLiteral("显示 0 / 共13单"));  // no row has a last record
}

// A screen reader ticks a button through its toggle action, which clicks
// nothing: the family counts, 问题件 and 本次有变化 filter all the same.
TEST_F(OverviewTest, ButtonsTickedWithoutAClickFilterAsAClickDoes) {
    OpenFixedList();
    StatusLine& line = *window_->Status();
    line.FamilyButton(StatusFamily::Exception)->setChecked(true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"E1", "E2", "E3"}));
    EXPECT_EQ(Lead(), QStringLiteral("显示 3 / 共13单"));
    line.FamilyButton(StatusFamily::Signed)->setChecked(true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_FALSE(line.FamilyButton(StatusFamily::Exception)->isChecked());
    line.FamilyButton(StatusFamily::Signed)->setChecked(false);
    EXPECT_EQ(Shown().size(), FixedList().size());
    EXPECT_TRUE(window_->ShowAllRadio()->isChecked());

    window_->Overview()->ProblemButton()->setChecked(true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T2", "E2", "E3", "E1", "F1"}));
    window_->Overview()->ProblemButton()->setChecked(false);
    EXPECT_EQ(Shown().size(), FixedList().size());
    window_->Overview()->ChangesButton()->setChecked(true);
    EXPECT_TRUE(window_->MainList()->ShowsPart());
    EXPECT_TRUE(Shown().empty());  // no run yet
    window_->Overview()->ChangesButton()->setChecked(false);
    EXPECT_EQ(Shown().size(), FixedList().size());
}

// Our views narrow the main list itself: 序号, remarks, colours stay; a
// result written meanwhile joins or leaves the view; the selection stays.
// The specified radio buttons keep their snapshot until the switch says live.
TEST_F(OverviewTest, ViewsStayLiveWithNumbersRemarksAndColours) {
    OpenFixedList();
    auto& model = window_->MainList()->Model();
    const int e2 = model.FindRow(kColumnWaybill, "E2");
    const int t1 = model.FindRow(kColumnWaybill, "T1");
    const int e1 = model.FindRow(kColumnWaybill, "E1");
    model.SetCell(e2, engine::kColumnRemark, Gbk("客户改地址"));
    model.SetRowColour(e2, 0x0000FF, 0xFFFFFF);
    QCoreApplication::processEvents();
    QTest::mouseClick(window_->Status()->FamilyButton(StatusFamily::Exception), Qt::LeftButton);
    toolkit::WaybillListView* list = window_->VisibleList();
    ASSERT_EQ(list, window_->MainList());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"E1", "E2", "E3"}));
    const QModelIndex shownE2 = list->ViewIndex(e2, engine::kColumnRemark);
    EXPECT_EQ(shownE2.data().toString(), QStringLiteral("客户改地址"));
    EXPECT_EQ(list->ViewIndex(e2, engine::kColumnNumber).data().toString(),
              QString::number(e2 + 1));
    EXPECT_TRUE(list->ViewIndex(e2, engine::kColumnWaybill).data(Qt::ForegroundRole).isValid());
    list->SelectRow(e2);

    // A run writes results: T1 becomes an exception, E1 is signed for.
    model.SetCell(t1, kColumnStatus, engine::TrackStatus().refused);
    model.SetCell(e1, kColumnStatus, engine::TrackStatus().signedFor);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T1", "E2", "E3"}));
    EXPECT_EQ(Lead(), QStringLiteral("显示 3 / 共13单"));
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{e2});

    // The specified radio: a snapshot, as specified (remark not copied).
    QTest::mouseClick(window_->ShowSignedRadio(), Qt::LeftButton);
    ASSERT_EQ(window_->VisibleList(), window_->FilteredList());
    EXPECT_FALSE(window_->MainList()->ShowsPart());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"S1", "E1", "S2"}));
    EXPECT_EQ(window_->FilteredList()->Model().Cell(0, engine::kColumnNumber), "1");

    // The switch makes it live at once, and is kept in softset.ini.
    window_->Overview()->LiveSwitch()->setChecked(true);
    EXPECT_EQ(files::IniFile::ReadKey(dir_.filePath(QStringLiteral("softset.ini")),
                                      OverviewFilters::kLiveFiltersKey,
                                      OverviewFilters::kLiveFiltersKey),
              "1");
    ASSERT_EQ(window_->VisibleList(), window_->MainList());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"S1", "E1", "S2"}));
    EXPECT_EQ(list->ViewIndex(e1, engine::kColumnNumber).data().toString(),
              QString::number(e1 + 1));
    model.SetCell(t1, kColumnStatus, engine::TrackStatus().signedFor);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"S1", "T1", "E1", "S2"}));
    window_->Overview()->LiveSwitch()->setChecked(false);
    EXPECT_EQ(window_->VisibleList(), window_->FilteredList());
}

TEST_F(OverviewTest, ProblemsAreTheExceptionRulesAndFailuresOldestScanFirst) {
    OpenFixedList();
    QTest::mouseClick(window_->Overview()->ProblemButton(), Qt::LeftButton);
    // E2 03-05, E3 03-08, E1 03-09 18:00, T2 更新超时 since 03-01; F1 has no scan time.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T2", "E2", "E3", "E1", "F1"}));
    EXPECT_TRUE(window_->Overview()->ProblemButton()->isChecked());
    EXPECT_EQ(Lead(), QStringLiteral("显示 5 / 共13单"));
    // The limits come from the settings: 更新超时 at 24 hours takes in T3
    // (清关中 since 03-09 08:00, 26 hours before).
    QLineEdit* update = window_->Digest()->Dialog()->findChild<QLineEdit*>(
        QStringLiteral("limit_update_hours"));
    ASSERT_NE(update, nullptr);
    update->setText(QStringLiteral("24"));
    window_->ShowAllRadio()->click();
    QTest::mouseClick(window_->Overview()->ProblemButton(), Qt::LeftButton);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"T2", "E2", "E3", "T3", "E1", "F1"}));
    // A second click returns to the whole list.
    QTest::mouseClick(window_->Overview()->ProblemButton(), Qt::LeftButton);
    EXPECT_TRUE(window_->MainList()->isVisibleTo(window_.get()));
    EXPECT_FALSE(window_->Overview()->ProblemButton()->isChecked());
}

// The support desk's states: 已处理 takes a row out of 问题件 until a new
// exception comes; the state is kept in details.dat with the number.
TEST_F(OverviewTest, HandledRowsLeaveTheProblemsAndComeBackOnANewException) {
    OpenFixedList();
    auto& model = window_->MainList()->Model();
    const int e2 = model.Rows().Find(kColumnWaybill, "E2");
    window_->Handling()->MarkNumbers({"E2", "T2"}, parcels::Handling::Done);
    window_->Handling()->MarkNumbers({"E1"}, parcels::Handling::Contacted);
    QTest::mouseClick(window_->Overview()->ProblemButton(), Qt::LeftButton);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"E3", "E1", "F1"}));
    // A new scan of E2, a refusal again: back among the problems, as 待处理.
    model.SetCell(e2, kColumnLastTime, Gbk("2024-03-10 11:00:00"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"E3", "E1", "E2", "F1"}));

    QCoreApplication::processEvents();  // the book saves on the next turn
    const numbers::NumberDetailsMap kept =
        interop::LoadNumberDetails(dir_.filePath(QStringLiteral("details.dat"))).details;
    ASSERT_EQ(kept.count("T2"), 1u);
    EXPECT_EQ(kept.at("T2").handling, "done");
    EXPECT_EQ(kept.at("E1").handling, "contacted");
    // Each kind counted on a right-click of 问题件, and its own view.
    EXPECT_EQ(window_->Overview()->ProblemKindCounts(),
              (QStringList{QStringLiteral("全部问题件 4"), QStringLiteral("揽收超时 0"),
                           QStringLiteral("更新超时 0"), QStringLiteral("派签超时 0"),
                           QStringLiteral("驿站超时未取 0"), QStringLiteral("异常 2"),
                           QStringLiteral("退回 1")}));
    QMenu* kinds = window_->Overview()->ProblemKindMenu();
    emit kinds->aboutToShow();
    ASSERT_EQ(kinds->actions().size(), 7);
    kinds->actions()[6]->trigger();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"E3"}));
    // The list menu offers the states for a problem row, with their keys.
    EXPECT_TRUE(window_->Handling()->Action(parcels::Handling::Done)->text().contains(
        QStringLiteral("已处理")));
}

TEST_F(OverviewTest, CarrierDropDownCountsCarriersAndCombinesWithEveryFilter) {
    OpenFixedList();
    QComboBox* box = window_->Overview()->CarrierBox();
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    // Most rows first.
    EXPECT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], QStringLiteral("全部快递"));
    EXPECT_EQ(items.mid(1, 2).join(QChar(u',')).count(QStringLiteral("(4)")), 2);
    EXPECT_EQ(items[3], QStringLiteral("韵达快递 (3)"));
    EXPECT_FALSE(box->accessibleName().isEmpty());

    const int yuantong = box->findText(QStringLiteral("圆通速递 (4)"));
    ASSERT_GT(yuantong, 0);
    box->setCurrentIndex(yuantong);
    emit box->activated(yuantong);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"D2", "D3", "E1", "S2"}));
    EXPECT_EQ(Lead(), QStringLiteral("显示 4 / 共13单"));
    window_->ShowSignedRadio()->click();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"S2"}));
    QTest::mouseClick(window_->Status()->FamilyButton(StatusFamily::Delivering), Qt::LeftButton);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"D2", "D3"}));
    QTest::mouseClick(window_->Overview()->ProblemButton(), Qt::LeftButton);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"E1"}));
    // 显示全部 keeps the carrier; "全部快递" lifts it.
    window_->ShowAllRadio()->click();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"D2", "D3", "E1", "S2"}));
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_TRUE(window_->MainList()->isVisibleTo(window_.get()));
    EXPECT_EQ(Lead(), QStringLiteral("共13单"));

    // New results reach the drop-down.
    window_->MainList()->Model().SetCell(11, kColumnCarrier, Gbk("韵达快递"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return box->findText(QStringLiteral("韵达快递 (4)")) > 0; }, 5000));

    // A long list is counted a slice at a time, and every slice is in the
    // counts that are shown.
    auto& model = window_->MainList()->Model();
    model.AppendRows(60000, [](size_t i, toolkit::WaybillTableModel::Cells& cells) {
        cells[engine::kColumnWaybill] = "N" + std::to_string(i);
        cells[kColumnCarrier] = i % 2 == 0 ? Gbk("韵达快递") : std::string();
    });
    model.SetCell(0, kColumnCarrier, Gbk("韵达快递"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return box->findText(QStringLiteral("韵达快递 (30005)")) > 0; }, 10000))
        << box->itemText(1).toStdString();
}

// Whatever happens to the list, the family counts add up to 共N and equal a
// count of the rows.
TEST_F(OverviewTest, FamilyCountsAddUpOnEveryPath) {
    OpenFixedList();
    std::vector<std::string> statuses = {"", "unknown", engine::TrackStatus().queryFailed};
    for (const engine::StatusFamilyEntry& entry : StatusFamilies::Table()) {
        statuses.push_back(entry.status);
    }
    std::mt19937 random(20);
    auto& model = window_->MainList()->Model();
    const auto pick = [&random](int size) {
        return std::uniform_int_distribution<int>(0, size - 1)(random);
    };
    for (int step = 0; step < 300; ++step) {
        const int action = pick(6);
        const int rows = model.RowCount();
        if (action <= 1 && rows > 0) {
            model.SetCell(pick(rows), kColumnStatus,
                          statuses[static_cast<size_t>(pick(static_cast<int>(statuses.size())))]);
        } else if (action == 2) {
            window_->PasteBox()->setPlainText(QStringLiteral("P%1\nQ%1").arg(step));
            window_->AddPastedNumbers();
        } else if (action == 3 && rows > 0) {
            window_->MainList()->clearSelection();
            window_->MainList()->AddRowToSelection(pick(rows));
            window_->MainList()->AddRowToSelection(pick(rows));
            window_->DeleteSelectedRows();
        } else if (action == 4) {
            window_->UndoDelete();
        } else if (action == 5 && pick(10) == 0) {
            window_->DeleteAllRows();
        }
        const auto counts = window_->Status()->FamilyCounts();
        int sum = 0;
        for (int count : counts) sum += count;
        ASSERT_EQ(sum, model.RowCount()) << "step " << step;
        ASSERT_EQ(counts, Recount()) << "step " << step;
    }
}

TEST_F(OverviewTest, CtrlCCopiesEverySelectedNumberAndCopyResultsTheirResults) {
    OpenFixedList();
    auto& model = window_->MainList()->Model();
    model.SetCell(1, engine::kColumnLastContent, Gbk("【北京】派件员 张三\t正在派送"));
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    toolkit::WaybillListView* list = window_->MainList();
    list->SortBy(kColumnWaybill, Qt::DescendingOrder);  // the order the user sees counts
    list->AddRowToSelection(0);
    list->AddRowToSelection(1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("S1\nD1"));
    model.SetCell(1, engine::kColumnRemark, Gbk("客户 王<五>"));
    window_->Scope()->CopyResultsAction()->trigger();
    // 运单号, 快递公司, 最后扫描时间, 最后记录, 最后状态, 备注.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("S1\t中通速递\t2024-03-09 10:00:00\t\t已签收\t\n"
                             "D1\t中通速递\t2024-03-10 08:00:00\t【北京】派件员 张三 "
                             "正在派送\t正在派件中\t客户 王<五>"));
    // The same table as HTML for spreadsheets, every cell text.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasHtml());
    const QString html = data->html();
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 2);
    EXPECT_EQ(html.count(QStringLiteral("sdnum=\"2052;0;@\"")), 12);
    EXPECT_TRUE(html.contains(QStringLiteral(">客户 王&lt;五&gt;</td>"))) << html.toStdString();

    window_->Scope()->CopyReplyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("您的包裹（中通速递 S1）目前：已签收，时间 2024-03-09 10:00:00。\n"
                             "您的包裹（中通速递 D1）目前：正在派件中，最新：【北京】派件员 张三 "
                             "正在派送，时间 2024-03-10 08:00:00。"));
}

// ---------------------------------------------------------------- re-query

class RequeryTest : public QueryWindowFixture {
protected:
    void SetUp() override {
        QueryWindowFixture::SetUp();
        ASSERT_TRUE(service_.start(0));
        const QString ini = dir_.filePath(QStringLiteral("softset.ini"));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_host", "service_host", service_.host()));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_sign", "service_sign",
                                             "0123456789ABCDEF0123456789ABCDEF"));
        ASSERT_TRUE(files::IniFile::WriteKey(ini, "service_login", "service_login", "13800138000"));
        numbers_ = demo::DemoNumbers();
        numbers_.resize(8);
        std::string dat;
        for (const std::string& number : numbers_) dat += number + "&\r\n";
        WriteDat(dat);
        Open();
        window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    }
    void TearDown() override {
        QueryWindowFixture::TearDown();
        service_.stop();
    }
    void WaitForRunEnd() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !window_->Batch().IsRunning() &&
                       engine::BatchRun::LiveThreadsForTesting() == 0;
            },
            60000));
        QCoreApplication::processEvents();
    }
    // The numbers asked since the last reset, in the order they arrived.
    std::multiset<std::string> Asked() const {
        std::multiset<std::string> asked;
        for (const demo::RequestRecord& request : service_.requests()) {
            EXPECT_TRUE(request.validShape);
            asked.insert(request.number);
        }
        return asked;
    }
    std::multiset<std::string> NumbersOf(const std::vector<int>& rows) const {
        std::multiset<std::string> numbers;
        for (int row : rows) numbers.insert(numbers_[static_cast<size_t>(row)]);
        return numbers;
    }

    demo::DemoService service_;
    std::vector<std::string> numbers_;
};

// 停止 just after a second run starts: that run's position, not the end of
// the last one, and 继续 offers every row.
TEST_F(RequeryTest, StopRightAfterAStartReportsThatRun) {
    window_->StartBatchRun();
    WaitForRunEnd();
    EXPECT_TRUE(window_->Status()->LeadText().isEmpty() ||
                !window_->Status()->LeadText().contains(QStringLiteral("已停止")));
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(2000));
    window_->StartBatchRun();
    window_->StopQuery();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_->Status()->LeadText().startsWith(QStringLiteral("已停止（已查 0/8）")))
        << window_->Status()->LeadText().toStdString();
    EXPECT_TRUE(window_->Scope()->ContinueButton()->isVisibleTo(window_.get()));
    WaitForRunEnd();
}

// A parcel the service knows but has not scanned yet is 暂无轨迹, not 未查询;
// 本次有变化 shows the rows the run changed.
TEST_F(RequeryTest, AnswersWithoutAScanAreNoScanYetAndChangesAreShown) {
    demo::DemoTrace empty;
    empty.carrierCode = "yuantong";
    service_.script(numbers_[3], demo::ScriptedAnswer{200, demo::AnswerBody(numbers_[3], empty)});
    window_->StartBatchRun();
    WaitForRunEnd();
    const auto counts = window_->Status()->FamilyCounts();
    EXPECT_EQ(counts[static_cast<size_t>(StatusFamilies::Index(StatusFamily::NoScanYet))], 1);
    EXPECT_EQ(counts[static_cast<size_t>(StatusFamilies::Index(StatusFamily::NotQueried))], 0);
    EXPECT_TRUE(window_->Status()->Text().contains(QStringLiteral("暂无轨迹 1")));

    // Every row that got a status changed from nothing in this first run.
    int withStatus = 0;
    for (int row = 0; row < 8; ++row) {
        withStatus += !window_->MainList()->Model().Cell(row, kColumnStatus).empty();
    }
    ASSERT_GT(withStatus, 0);
    QTest::mouseClick(window_->Overview()->ChangesButton(), Qt::LeftButton);
    EXPECT_EQ(window_->MainList()->ShownRowCount(), withStatus);
    // The same answers again: nothing changed.
    window_->StartBatchRun();
    WaitForRunEnd();
    EXPECT_EQ(window_->MainList()->ShownRowCount(), 0);
}

// With 本次有变化 shown, a run over the failed rows only clears the marks of
// the last run: the rows it does not query leave the view at its start.
TEST_F(RequeryTest, ChangesShownFollowARunOverTheFailedRows) {
    for (int row : {2, 5}) {
        service_.script(numbers_[static_cast<size_t>(row)],
                        demo::ScriptedAnswer{500, "", "text/html", {}, demo::Fault::ErrorStatus});
    }
    window_->StartBatchRun();
    WaitForRunEnd();
    QTest::mouseClick(window_->Overview()->ChangesButton(), Qt::LeftButton);
    EXPECT_EQ(window_->MainList()->ShownRowCount(), 8);
    service_.clearScripts();
    window_->Scope()->QueryFailedAction()->trigger();
    WaitForRunEnd();
    int changed = 0;
    for (int row = 0; row < 8; ++row) changed += window_->MainList()->Model().Rows().ChangedInLastRun(row);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(window_->MainList()->ShownRowCount(), 2);
}

// 撤销 brings deleted rows back with their query state: a row changed by the
// last run is still shown under 本次有变化, a kept older result is still 查询失败.
TEST_F(RequeryTest, UndoneRowsKeepTheirQueryState) {
    window_->StartBatchRun();
    WaitForRunEnd();
    auto& model = window_->MainList()->Model();
    model.MarkStale(4, "timeout", 1700000000);
    const auto counts = window_->Status()->FamilyCounts();
    const std::vector<int> failed = window_->Scope()->FailedRows();
    QTest::mouseClick(window_->Overview()->ChangesButton(), Qt::LeftButton);
    const int shown = window_->MainList()->ShownRowCount();
    ASSERT_TRUE(model.Rows().ChangedInLastRun(3));
    window_->MainList()->SelectRow(3);
    window_->MainList()->AddRowToSelection(4);
    window_->DeleteSelectedRows();
    ASSERT_EQ(model.RowCount(), 6);
    ASSERT_TRUE(window_->UndoDelete());
    EXPECT_EQ(window_->MainList()->ShownRowCount(), shown);
    EXPECT_TRUE(model.Rows().ChangedInLastRun(3));
    EXPECT_TRUE(model.Rows().Stale(4));
    ASSERT_NE(model.Rows().Note(4), nullptr);
    EXPECT_EQ(model.Rows().Note(4)->staleReason, "timeout");
    EXPECT_EQ(window_->Scope()->FailedRows(), failed);
    EXPECT_EQ(window_->Status()->FamilyCounts(), counts);
}

TEST_F(RequeryTest, ContinueAfterStopAsksExactlyTheRowsNotReached) {
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(250));
    window_->StartBatchRun();
    // The run's starts need the GUI thread: wait while serving it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.requests().size() >= 2; }, 20000));
    Click(window_->StopButton());
    const int reached = window_->ProgressPosition();
    ASSERT_GE(reached, 2);
    ASSERT_LT(reached, 8);
    const QString stopped = QStringLiteral("已停止（已查 %1/8）").arg(reached);
    EXPECT_TRUE(window_->Status()->Text().startsWith(stopped + QStringLiteral(" · 共8单")))
        << window_->Status()->Text().toStdString();
    EXPECT_EQ(window_->ProgressBar()->text(), stopped);
    QPushButton* resume = window_->Scope()->ContinueButton();
    EXPECT_TRUE(resume->isVisibleTo(window_.get()));
    EXPECT_EQ(resume->text(), QStringLiteral("继续"));
    WaitForRunEnd();
    service_.resetStatistics();

    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    Click(resume);
    EXPECT_FALSE(resume->isVisibleTo(window_.get()));
    WaitForRunEnd();
    std::vector<int> rest;
    for (int row = reached; row < 8; ++row) rest.push_back(row);
    EXPECT_EQ(Asked(), NumbersOf(rest));
    EXPECT_EQ(window_->ProgressMaximum(), 8 - reached);
    EXPECT_EQ(window_->ProgressPosition(), 8);
    EXPECT_EQ(window_->ProgressBar()->value(), 8 - reached);
}

TEST_F(RequeryTest, RequerySelectedAndFailedOnlyAskExactlyThoseRows) {
    // Rows 2 and 5 fail on the first run.
    for (int row : {2, 5}) {
        service_.script(numbers_[static_cast<size_t>(row)],
                        demo::ScriptedAnswer{500, "", "text/html", {}, demo::Fault::ErrorStatus});
    }
    window_->StartBatchRun();
    WaitForRunEnd();
    EXPECT_EQ(window_->Scope()->FailedRows(), (std::vector<int>{2, 5}));
    service_.clearScripts();
    service_.resetStatistics();

    window_->Scope()->QueryFailedAction()->trigger();
    WaitForRunEnd();
    EXPECT_EQ(Asked(), NumbersOf({2, 5}));
    EXPECT_TRUE(window_->Scope()->FailedRows().empty());
    service_.resetStatistics();

    // From a filtered, sorted view: the rows the user selected, by number.
    const StatusFamily family =
        StatusFamilies::Of(window_->MainList()->Model().Cell(0, kColumnStatus));
    QTest::mouseClick(window_->Status()->FamilyButton(family), Qt::LeftButton);
    toolkit::WaybillListView* list = window_->VisibleList();
    ASSERT_EQ(list, window_->MainList());
    ASSERT_GE(list->ShownRowCount(), 1);
    list->SortBy(kColumnWaybill, Qt::DescendingOrder);
    list->AddRowToSelection(list->ModelRowAt(0));
    const std::string chosen(list->Model().Cell(list->ModelRowAt(0), kColumnWaybill));
    window_->ListMenu()->aboutToShow();
    ASSERT_TRUE(window_->Scope()->RequerySelectedAction()->isEnabled());
    window_->Scope()->RequerySelectedAction()->trigger();
    WaitForRunEnd();
    EXPECT_EQ(Asked(), std::multiset<std::string>{chosen});
    EXPECT_EQ(window_->ProgressMaximum(), 1);

    // Nothing failed: nothing is asked, a notice says so.
    service_.resetStatistics();
    window_->Scope()->QueryFailedAction()->trigger();
    EXPECT_FALSE(window_->Batch().IsRunning());
    EXPECT_EQ(LastNoticeText(), Gbk("没有查询失败的单号"));
    EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace quillo::ui
