// Stored results, the quota savers and the stalled filter, through the real
// window against the loopback tracking service (offscreen). Each switch is
// tried on and off; with it off the window must behave as before.
#include "query_window/run/results_memory.h"

#include <sqlite3.h>

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <set>
#include <optional>

#include "demo_service.h"
#include "demo_trace.h"
#include "engine/run_outcomes.h"
#include "engine/status_families.h"
#include "files/ini_file.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/status_filter.h"
#include "query_window/overview/status_line.h"
#include "query_window/popups/arrival_popup.h"
#include "query_window/popups/route_detail_window.h"
#include "query_window/run/run_scope.h"
#include "query_window_fixture.h"
#include "store/results_store.h"
#include "text/scan_time.h"
#include "toolkit/row_colour_table.h"

namespace quillo::ui {
namespace {

using engine::kColumnCarrier;
using engine::kColumnLastTime;
using engine::kColumnRoute;
using engine::kColumnStatus;
using engine::kColumnWaybill;
using text::ParseScanTime;

class ResultsMemoryTest : public QueryWindowFixture {
protected:
    void SetUp() override {
        QueryWindowFixture::SetUp();
        ResultsMemory::SetPruneDelayForTesting(std::chrono::milliseconds(0));
        ASSERT_TRUE(service_.start(0));
        Ini("service_host", service_.host());
        Ini("service_sign", "0123456789ABCDEF0123456789ABCDEF");
        Ini("service_login", "13800138000");
    }
    void TearDown() override {
        QueryWindowFixture::TearDown();
        service_.stop();
    }

    void Ini(const char* key, const std::string& value) {
        ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")), key, key,
                                             value));
    }

    QueryWindow& Start() {
        Open();
        window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
        return *window_;
    }
    // Closes the window as Shutdown does, and opens a new one on the same folder.
    void Restart() {
        ASSERT_TRUE(window_->SaveAndStopForShutdown());
        ASSERT_TRUE(
            QTest::qWaitFor([] { return engine::BatchRun::LiveThreadsForTesting() == 0; }, 60000));
        window_.reset();
        Start();
    }

    // Runs the batch until it has ended (done, or stopped by itself) and
    // every worker has written its row.
    void RunToEnd() {
        window_->StartBatchRun();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !window_->Batch().IsRunning() &&
                       engine::BatchRun::LiveThreadsForTesting() == 0;
            },
            120000));
        QCoreApplication::processEvents();
    }

    void PasteDemoNumbers() {
        QStringList numbers;
        for (const std::string& number : demo::DemoNumbers()) {
            numbers << QString::fromStdString(number);
        }
        Paste(numbers.join(QStringLiteral("\n")));
        Click(window_->AddButton());
    }

    // A trace for `number` whose latest record is (`time`, `content`).
    void Script(const std::string& number, const std::string& time, const std::string& content) {
        demo::DemoTrace trace;
        trace.carrierCode = "yuantong";
        trace.records = {{time, content}, {"2024-03-01 08:00:00", "已揽收"}};
        service_.script(number, demo::ScriptedAnswer{200, demo::AnswerBody(number, trace)});
    }

    struct Shown {
        std::vector<toolkit::WaybillTableModel::Cells> cells;
        std::vector<std::optional<toolkit::RowColourTable::Entry>> colours;
    };
    Shown Snapshot() const {
        Shown shown;
        const auto& model = window_->MainList()->Model();
        for (int row = 0; row < model.RowCount(); ++row) {
            shown.cells.push_back(model.Row(row));
            shown.colours.push_back(model.Colours()->Get(row));
        }
        return shown;
    }
    bool StatusItalic(int row) const {
        const auto& model = window_->MainList()->Model();
        const QVariant font = model.index(row, kColumnStatus).data(Qt::FontRole);
        return font.isValid() && font.value<QFont>().italic();
    }
    QString StatusToolTip(int row) const {
        const auto& model = window_->MainList()->Model();
        return model.index(row, kColumnStatus).data(Qt::ToolTipRole).toString();
    }
    std::vector<std::string> RequestedNumbers() const {
        std::vector<std::string> numbers;
        for (const demo::RequestRecord& request : service_.requests()) {
            numbers.push_back(request.number);
        }
        return numbers;
    }

    demo::DemoService service_;
};

// An outage erases nothing: with the switch on, a row whose query fails keeps
// its good result whole (cells, colour) and only says, in italics and in its
// tooltip, that it is not current; the store keeps it that way across a
// restart, and the next answer makes it current again.
TEST_F(ResultsMemoryTest, AnOutageKeepsWhatWasKnownAcrossARestart) {
    Ini("save_results", "1");
    const std::int64_t answeredAt = 1'700'000'000;
    const std::int64_t failedAt = answeredAt + 3600;
    Start();
    window_->Results()->SetClockForTesting([=] { return answeredAt; });
    PasteDemoNumbers();
    RunToEnd();
    const Shown first = Snapshot();
    ASSERT_GT(first.cells.size(), 3u);
    const std::string& failedText = engine::TrackStatus().queryFailed;
    const auto wasGood = [&](size_t row) { return first.cells[row][kColumnStatus] != failedText; };

    Restart();
    const Shown restored = Snapshot();
    ASSERT_EQ(restored.cells.size(), first.cells.size());
    for (size_t row = 0; row < first.cells.size(); ++row) {
        SCOPED_TRACE(first.cells[row][kColumnWaybill]);
        EXPECT_EQ(restored.cells[row], first.cells[row]);
        ASSERT_EQ(restored.colours[row].has_value(), first.colours[row].has_value());
        if (first.colours[row]) {
            EXPECT_EQ(restored.colours[row]->text, first.colours[row]->text);
        }
        EXPECT_TRUE(StatusToolTip(static_cast<int>(row)).contains(QStringLiteral("查询时间：")))
            << StatusToolTip(static_cast<int>(row)).toStdString();
        EXPECT_FALSE(StatusItalic(static_cast<int>(row)));
    }

    // The service is gone: the run stops after ten rows without an answer.
    window_->Results()->SetClockForTesting([=] { return failedAt; });
    service_.stop();
    RunToEnd();
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_.back().kind, 3);
    EXPECT_EQ(notices_.back().text, Gbk("跟踪服务连续10次无法连接（网络连接失败），"
                                        "本次查询已停止，其余单号保持原样。"));
    const QString staleTip =
        QStringLiteral("查询失败：网络连接失败（显示的是 ") +
        QDateTime::fromSecsSinceEpoch(answeredAt).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
        QStringLiteral(" 的结果）");
    const auto checkKept = [&](const char* when) -> int {
        SCOPED_TRACE(when);
        const Shown shown = Snapshot();
        int stale = 0;
        for (size_t row = 0; row < first.cells.size(); ++row) {
            SCOPED_TRACE(first.cells[row][kColumnWaybill]);
            const int r = static_cast<int>(row);
            if (!wasGood(row)) continue;
            EXPECT_EQ(shown.cells[row], first.cells[row]);
            EXPECT_EQ(shown.colours[row].has_value(), first.colours[row].has_value());
            if (first.colours[row] && shown.colours[row]) {
                EXPECT_EQ(shown.colours[row]->text, first.colours[row]->text);
            }
            if (StatusItalic(r)) {
                ++stale;
                EXPECT_EQ(StatusToolTip(r), staleTip);
            } else {
                EXPECT_TRUE(StatusToolTip(r).startsWith(QStringLiteral("查询时间：")));
            }
        }
        EXPECT_GE(stale, 5);
        return stale;
    };
    const int staleRows = checkKept("after the outage");

    // And so it comes back after the next start, with what was signed for.
    Restart();
    EXPECT_EQ(checkKept("after a restart"), staleRows);
    QTest::mouseClick(window_->ShowSignedRadio(), Qt::LeftButton);
    EXPECT_GT(window_->FilteredList()->Model().RowCount(), 0);
    QTest::mouseClick(window_->ShowAllRadio(), Qt::LeftButton);

    // The service is back: every row is current again.
    demo::DemoService back;
    ASSERT_TRUE(back.start(0));
    Ini("service_host", back.host());
    RunToEnd();
    for (int row = 0; row < static_cast<int>(first.cells.size()); ++row) {
        EXPECT_FALSE(StatusItalic(row)) << row;
        EXPECT_TRUE(StatusToolTip(row).startsWith(wasGood(static_cast<size_t>(row))
                                                      ? QStringLiteral("查询时间：")
                                                      : QStringLiteral("查询失败：")));
    }
    store::StoredResult stored;
    ASSERT_TRUE(window_->Results()->Store()->Flush(std::chrono::seconds(10)));
    ASSERT_TRUE(window_->Results()->Store()->Find(first.cells[0][kColumnWaybill], stored));
    EXPECT_EQ(stored.failedAt, 0);
}

// After an outage the kept older results are failures everywhere a failure
// shows: the 查询失败 count, 显示查询失败, 问题件 and 只查失败的; the run the
// unreachable rule stopped reads as stopped, and 继续 asks exactly the rows
// it had not reached.
TEST_F(ResultsMemoryTest, KeptResultsAfterAnOutageCountAsFailuresAndTheStopOffersContinue) {
    Ini("save_results", "1");
    Start();
    // More rows than the unreachable rule's streak, so the stop leaves some.
    QStringList numbers;
    for (const std::string& number : demo::DemoNumbers()) numbers << QString::fromStdString(number);
    for (int i = 0; i < engine::RunOutcomes::kUnreachableStreak + 6; ++i) {
        numbers << QString::number(2000000000001LL + 7919LL * i);
    }
    Paste(numbers.join(QStringLiteral("\n")));
    Click(window_->AddButton());
    RunToEnd();
    const int rowCount = window_->MainList()->Model().RowCount();
    ASSERT_GT(rowCount, engine::RunOutcomes::kUnreachableStreak + 2);
    const auto failedCount = [&] {
        return window_->Status()->FamilyCounts()[static_cast<size_t>(
            engine::StatusFamilies::Index(engine::StatusFamily::Failed))];
    };
    const int failedBefore = failedCount();

    service_.stop();
    RunToEnd();
    std::vector<int> stale;
    for (int row = 0; row < rowCount; ++row) {
        if (StatusItalic(row)) stale.push_back(row);
    }
    ASSERT_GE(stale.size(), 5u);
    EXPECT_EQ(failedCount(), failedBefore + static_cast<int>(stale.size()));
    const std::vector<int> failedRows = window_->Scope()->FailedRows();
    for (int row : stale) {
        EXPECT_TRUE(std::find(failedRows.begin(), failedRows.end(), row) != failedRows.end())
            << row;
    }
    EXPECT_EQ(static_cast<int>(failedRows.size()), failedCount());

    // 显示查询失败 (the specified snapshot) and 问题件 (live) show them.
    QTest::mouseClick(window_->ShowFailedRadio(), Qt::LeftButton);
    EXPECT_EQ(window_->FilteredList()->Model().RowCount(), failedCount());
    QTest::mouseClick(window_->ShowAllRadio(), Qt::LeftButton);
    QTest::mouseClick(window_->Overview()->ProblemButton(), Qt::LeftButton);
    const std::vector<int> problems = window_->MainList()->RowsInViewOrder();
    for (int row : stale) {
        EXPECT_TRUE(std::find(problems.begin(), problems.end(), row) != problems.end()) << row;
    }
    QTest::mouseClick(window_->ShowAllRadio(), Qt::LeftButton);

    // Stopped by the rule: said so (at the run watch's next turn), with 继续
    // for the rows not reached.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window_->Status()->LeadText().contains(QStringLiteral("已停止")); }, 5000))
        << window_->Status()->LeadText().toStdString();
    ASSERT_TRUE(window_->Scope()->ContinueButton()->isVisibleTo(window_.get()));
    const int stoppedAt = window_->Scope()->Position();
    ASSERT_LT(stoppedAt, rowCount);
    demo::DemoService back;
    ASSERT_TRUE(back.start(0));
    Ini("service_host", back.host());
    Click(window_->Scope()->ContinueButton());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window_->Batch().IsRunning() && engine::BatchRun::LiveThreadsForTesting() == 0;
        },
        120000));
    QCoreApplication::processEvents();
    std::set<std::string> asked;
    for (const demo::RequestRecord& request : back.requests()) asked.insert(request.number);
    const auto& model = window_->MainList()->Model();
    EXPECT_EQ(static_cast<int>(asked.size()), rowCount - stoppedAt);
    for (int row = stoppedAt; row < rowCount; ++row) {
        EXPECT_EQ(asked.count(std::string(model.Cell(row, kColumnWaybill))), 1u) << row;
    }
    // None of the rows the stopped run had started is asked again.
    for (int row : stale) EXPECT_EQ(asked.count(std::string(model.Cell(row, kColumnWaybill))), 0u) << row;
    EXPECT_FALSE(asked.empty());
    back.stop();
}

TEST_F(ResultsMemoryTest, WithTheSwitchOffNothingIsStoredOrKept) {
    Start();
    EXPECT_FALSE(window_->Results()->SaveSwitch()->isChecked());
    PasteDemoNumbers();
    RunToEnd();
    const Shown first = Snapshot();
    service_.stop();
    RunToEnd();
    // Every row queried failed in full, as before this memory existed; the
    // run stopped before the others.
    const Shown failed = Snapshot();
    const std::string& failedText = engine::TrackStatus().queryFailed;
    int failedRows = 0;
    for (size_t row = 0; row < failed.cells.size(); ++row) {
        SCOPED_TRACE(row);
        const auto& cells = failed.cells[row];
        if (cells == first.cells[row]) continue;
        ++failedRows;
        EXPECT_EQ(cells[kColumnCarrier], failedText);
        EXPECT_EQ(cells[kColumnStatus], failedText);
        EXPECT_EQ(cells[kColumnLastTime], Gbk("网络连接失败"));
        EXPECT_EQ(cells[kColumnRoute], first.cells[row][kColumnRoute]);
        ASSERT_TRUE(failed.colours[row].has_value());
        EXPECT_EQ(failed.colours[row]->text, engine::kColourBlack);
        EXPECT_FALSE(StatusItalic(static_cast<int>(row)));
    }
    EXPECT_GE(failedRows, 10);
    Restart();
    for (const auto& cells : Snapshot().cells) EXPECT_TRUE(cells[kColumnStatus].empty());
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("results.db"))));
    EXPECT_EQ(StatusToolTip(0), QString());
}

TEST_F(ResultsMemoryTest, SignedForRowsAreCountedButNotQueried) {
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        Ini("skip_signed", skip ? "1" : "0");
        if (window_) {
            Restart();
        } else {
            Start();
            PasteDemoNumbers();
        }
        RunToEnd();  // fills the statuses
        const std::vector<std::string> numbers = Numbers();
        const std::vector<std::string> statuses = Column(kColumnStatus);
        std::vector<std::string> unsigned_;
        for (size_t row = 0; row < numbers.size(); ++row) {
            if (statuses[row] != engine::TrackStatus().signedFor) unsigned_.push_back(numbers[row]);
        }
        ASSERT_LT(unsigned_.size(), numbers.size());

        service_.resetStatistics();
        RunToEnd();
        std::vector<std::string> requested = RequestedNumbers();
        std::sort(requested.begin(), requested.end());
        std::vector<std::string> expected = skip ? unsigned_ : numbers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(requested, expected);
        EXPECT_EQ(window_->ProgressMaximum(), static_cast<int>(numbers.size()));
        EXPECT_EQ(window_->ProgressPosition(), static_cast<int>(numbers.size()));
        EXPECT_EQ(Column(kColumnStatus), statuses);
    }
}

// A 已签收 read from a scan that is still recent may be a misread ("由于…签收",
// an out-for-delivery text asking the receiver to sign): the row is left out
// only once its latest scan is a day old, and never when the time is unreadable.
TEST_F(ResultsMemoryTest, SignedForRowsAreSkippedOnlyOnceTheLatestScanIsADayOld) {
    Ini("skip_signed", "1");
    struct Parcel {
        const char* number;
        const char* time;
        const char* content;
    };
    const std::vector<Parcel> parcels = {
        {"7700000000011", "2024-03-10 12:00:00", "北京大学 已签收"},  // exactly 24 h old
        {"7700000000012", "2024-03-10 12:00:01", "北京大学 已签收"},  // 1 s younger
        {"7700000000013", "2024-03-11 09:00:00", "由于天气原因，请耐心等待签收"},
        {"7700000000014", "2024/03/01 08:00:00", "北京大学 已签收"},  // unreadable time
        {"7700000000015", "", "北京大学 已签收"},
        {"7700000000016", "2024-03-01 08:00:00", "快件已发往北京"},  // not 已签收
    };
    QStringList numbers;
    for (const Parcel& parcel : parcels) {
        Script(parcel.number, parcel.time, parcel.content);
        numbers << QString::fromLatin1(parcel.number);
    }
    std::int64_t now = *ParseScanTime("2024-03-11 12:00:00");
    Start();
    window_->Results()->SetClockForTesting([&now] { return now; });
    Paste(numbers.join(QStringLiteral("\n")));
    Click(window_->AddButton());
    RunToEnd();
    const std::vector<std::string> statuses = Column(kColumnStatus);
    for (size_t row = 0; row + 1 < parcels.size(); ++row) {
        ASSERT_EQ(statuses[row], engine::TrackStatus().signedFor) << parcels[row].content;
    }

    const auto queriedAgain = [&] {
        service_.resetStatistics();
        RunToEnd();
        std::vector<std::string> requested = RequestedNumbers();
        std::sort(requested.begin(), requested.end());
        return requested;
    };
    EXPECT_EQ(queriedAgain(),
              (std::vector<std::string>{"7700000000012", "7700000000013", "7700000000014",
                                        "7700000000015", "7700000000016"}));
    EXPECT_EQ(window_->ProgressPosition(), static_cast<int>(parcels.size()));
    EXPECT_EQ(Column(kColumnStatus), statuses);

    now += 21 * 3600;  // the 09:00 scan is now a day old
    EXPECT_EQ(queriedAgain(),
              (std::vector<std::string>{"7700000000014", "7700000000015", "7700000000016"}));
}

TEST_F(ResultsMemoryTest, ANoticeOnlyForANewLatestRecordAlsoAcrossARestart) {
    Ini("save_results", "1");
    Ini("new_changes_only", "1");
    const std::string number = "7700000000001";
    Script(number, "2024-03-02 09:00:00", "正在派送，派件员：小王");
    Start();
    Paste(QString::fromStdString(number));
    Click(window_->AddButton());
    const auto noticed = [&] {
        return window_->Popup()->NoticeText().find(number) != std::string::npos;
    };

    RunToEnd();
    EXPECT_TRUE(noticed());
    RunToEnd();
    EXPECT_FALSE(noticed());
    Restart();
    RunToEnd();
    EXPECT_FALSE(noticed());
    Script(number, "2024-03-02 15:30:00", "正在派送，派件员：小李");
    RunToEnd();
    EXPECT_TRUE(noticed());

    // The route window lists the status changes the store kept.
    const std::string history = window_->Results()->HistoryText(number);
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
    RouteDetailWindow route(window_.get(), "route", [] {});
    route.ShowHistory(history);
    ASSERT_NE(route.HistoryBox(), nullptr);
    EXPECT_TRUE(route.HistoryBox()->isReadOnly());

    // Switched off: the same record is noticed on every run again.
    window_->Results()->ChangesOnlySwitch()->click();
    RunToEnd();
    EXPECT_TRUE(noticed());
    RunToEnd();
    EXPECT_TRUE(noticed());
}

TEST_F(ResultsMemoryTest, WithoutTheStoreNoticesAreRememberedWhileRunning) {
    Ini("new_changes_only", "1");
    const std::string number = "7700000000002";
    Script(number, "2024-03-02 09:00:00", "正在派送，派件员：小王");
    Start();
    Paste(QString::fromStdString(number));
    Click(window_->AddButton());
    const auto noticed = [&] {
        return window_->Popup()->NoticeText().find(number) != std::string::npos;
    };
    RunToEnd();
    EXPECT_TRUE(noticed());
    RunToEnd();
    EXPECT_FALSE(noticed());
    Restart();  // nothing kept on disk
    RunToEnd();
    EXPECT_TRUE(noticed());
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("results.db"))));
}

TEST_F(ResultsMemoryTest, AResultsFileWeCannotUseIsLeftAloneAndSaysWhy) {
    const std::string foreign = "number,status\r\n1,ok\r\n";
    const QString path = dir_.filePath(QStringLiteral("results.db"));
    ASSERT_TRUE(files::WriteFileAtomically(path, foreign));
    Ini("save_results", "1");
    Start();
    EXPECT_EQ(window_->Results()->Store(), nullptr);
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_.back().kind, 3);
    EXPECT_NE(notices_.back().text.find("results.db"), std::string::npos);
    PasteDemoNumbers();
    RunToEnd();  // the run itself works as ever
    EXPECT_FALSE(Column(kColumnStatus)[0].empty());
    // Ticking the switch again does not retry until the next start.
    window_->Results()->SaveSwitch()->click();
    window_->Results()->SaveSwitch()->click();
    EXPECT_EQ(window_->Results()->Store(), nullptr);
    Restart();
    EXPECT_EQ(files::ReadFileBytes(path), foreign);
}

TEST_F(ResultsMemoryTest, StalledFilterShowsStalledRowsOldestFirst) {
    Start();
    ResultsMemory& memory = *window_->Results();
    const std::int64_t now = *ParseScanTime("2024-03-10 12:00:00");
    memory.SetClockForTesting([now] { return now; });
    const engine::TrackStatusTexts& s = engine::TrackStatus();
    struct Row {
        const char* number;
        std::string status;
        const char* lastTime;
    };
    const std::vector<Row> rows = {
        {"YT1000000000001", s.inTransit, "2024-03-08 11:00:00"},       // 49 h: stalled
        {"YT1000000000002", s.signedFor, "2024-01-01 00:00:00"},       // signed for
        {"YT1000000000003", s.outForDelivery, "2024-03-01 09:00:00"},  // oldest
        {"YT1000000000004", s.queryFailed, "2024-01-01 00:00:00"},     // failed
        {"YT1000000000005", s.inTransit, "2024-03-09 12:00:00"},       // 24 h
        {"YT1000000000006", s.inTransit, "garbage"},                   // unparsed
        {"YT1000000000007", s.atLastBranch, "2024-03-05 10:00:00"},
    };
    QStringList pasted;
    for (const Row& row : rows) pasted << QString::fromLatin1(row.number);
    Paste(pasted.join(QLatin1Char('\n')));
    Click(window_->AddButton());
    auto& model = window_->MainList()->Model();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        model.SetCell(row, kColumnStatus, rows[static_cast<size_t>(row)].status);
        model.SetCell(row, kColumnLastTime, rows[static_cast<size_t>(row)].lastTime);
    }
    const auto shownNumbers = [&] {
        std::vector<std::string> numbers;
        const auto& filtered = window_->FilteredList()->Model();
        for (int row = 0; row < filtered.RowCount(); ++row) {
            numbers.emplace_back(filtered.Cell(row, kColumnWaybill));
        }
        return numbers;
    };

    QTest::mouseClick(memory.ShowStalledRadio(), Qt::LeftButton);
    EXPECT_TRUE(window_->FilteredList()->isVisible() || !window_->isVisible());
    EXPECT_EQ(shownNumbers(),
              (std::vector<std::string>{"YT1000000000003", "YT1000000000007", "YT1000000000001"}));

    memory.StalledHoursField()->setText(QStringLiteral("12"));
    emit memory.StalledHoursField()->editingFinished();
    QTest::mouseClick(memory.ShowStalledRadio(), Qt::LeftButton);
    EXPECT_EQ(shownNumbers(), (std::vector<std::string>{"YT1000000000003", "YT1000000000007",
                                                        "YT1000000000001", "YT1000000000005"}));
    EXPECT_EQ(files::IniFile::ReadKey(dir_.filePath(QStringLiteral("softset.ini")), "stalled_hours",
                                      "stalled_hours"),
              "12");

    // The new filter sits in the free part of the strip, clear of the others.
    window_->show();
    const QRect stalled = memory.ShowStalledRadio()->geometry();
    EXPECT_LT(stalled.right(), window_->ShowAllRadio()->geometry().left());
    EXPECT_GT(stalled.left(), 143);
}

// At start-up routes stay in results.db: a restored row holds none until its
// route is read, a filter's copy stays so too, and both read the stored route.
// A restored row stays in its family, however many times Quillo starts: a
// row whose latest scan no rule names is 在途, not 暂无轨迹 (whether the
// result had a scan was once read after its cells had moved into the row).
TEST_F(ResultsMemoryTest, RestoredRowsKeepTheirFamilyAcrossRestarts) {
    Ini("save_results", "1");
    Start();
    PasteDemoNumbers();
    const std::string unnamed = "YT9000000000001";
    Script(unnamed, "2024-03-02 09:00:00", Gbk("包裹信息已更新"));
    Paste(QString::fromStdString(unnamed));
    Click(window_->AddButton());
    RunToEnd();
    const auto& model = window_->MainList()->Model();
    const int last = model.RowCount() - 1;
    ASSERT_EQ(model.Cell(last, kColumnWaybill), unnamed);
    ASSERT_TRUE(model.Cell(last, kColumnStatus).empty());
    const auto counts = window_->Status()->FamilyCounts();
    const auto inTransit = static_cast<size_t>(
        engine::StatusFamilies::Index(engine::StatusFamily::InTransit));
    ASSERT_GE(counts[inTransit], 1);
    for (const char* when : {"first restart", "second restart"}) {
        SCOPED_TRACE(when);
        Restart();
        QCoreApplication::processEvents();
        EXPECT_EQ(window_->Status()->FamilyCounts(), counts);
    }
}

TEST_F(ResultsMemoryTest, RestoredRowsFetchTheirRouteWhenItIsRead) {
    Ini("save_results", "1");
    Start();
    PasteDemoNumbers();
    RunToEnd();
    const Shown first = Snapshot();
    Restart();
    auto& model = window_->MainList()->Model();
    int row = -1;
    for (int r = 0; r < model.RowCount() && row < 0; ++r) {
        if (!first.cells[static_cast<size_t>(r)][kColumnRoute].empty()) row = r;
    }
    ASSERT_GE(row, 0);
    const std::string& route = first.cells[static_cast<size_t>(row)][kColumnRoute];
    EXPECT_EQ(model.RawCell(row, kColumnRoute), toolkit::WaybillTableModel::NotLoaded());

    StatusFilter::FillFilteredList(*window_->MainList(), *window_->FilteredList(),
                                   [](FilterLists&, int) { return true; });
    const auto& filtered = window_->FilteredList()->Model();
    EXPECT_EQ(filtered.RawCell(row, kColumnRoute), toolkit::WaybillTableModel::NotLoaded());
    EXPECT_EQ(filtered.Cell(row, kColumnRoute), route);
    EXPECT_EQ(model.RawCell(row, kColumnRoute), toolkit::WaybillTableModel::NotLoaded());
    EXPECT_EQ(model.Cell(row, kColumnRoute), route);
    EXPECT_EQ(model.RawCell(row, kColumnRoute), route);
    EXPECT_EQ(Snapshot().cells, first.cells);
}

// A run asked for while the stored results are put back (the hotkey or the
// tray menu in the first moments) starts only once the restore has placed
// its rows: a worker's first cells could otherwise land before the stored
// result of the same row, leaving old scans and colour beside a new status.
TEST_F(ResultsMemoryTest, ARunAskedForDuringTheRestoreWaitsForItsRows) {
    Ini("save_results", "1");
    constexpr int kRows = 400;
    constexpr std::uint32_t kOldColour = 0x123456;
    std::string dat;
    {
        store::OpenStatus status;
        auto store = store::ResultsStore::Open(
            dir_.filePath(QStringLiteral("results.db")).toStdString(), status);
        ASSERT_TRUE(store);
        for (int i = 0; i < kRows; ++i) {
            const std::string number = "YT" + std::to_string(4100000000LL + i);
            dat += number + "&\r\n";
            store::StoredResult stored;
            stored.number = number;
            stored.cells = {Gbk("圆通速递"), "2020-01-01 08:00:00", Gbk("旧的揽收"),
                            "2020-01-02 08:00:00", Gbk("旧的记录"), Gbk("运输中"), ""};
            stored.coloured = true;
            stored.textColour = kOldColour;
            stored.queriedAt = 1577836800;
            stored.succeeded = true;
            store->Record(stored);
            Script(number, "2024-03-05 10:00:00", "已签收，签收人：本人");
        }
        ASSERT_TRUE(store->Flush(std::chrono::seconds(30)));
    }
    WriteDat(dat);

    // Asked for from the window's events, as a hotkey is, while the list
    // loads and its results come back.
    bool asked = false;
    int restoredWhenAsked = kRows;
    bool runningWhenAsked = true;
    QTimer::singleShot(0, [&] {
        asked = true;
        const auto& model = window_->MainList()->Model();
        restoredWhenAsked = 0;
        for (int row = 0; row < model.RowCount(); ++row) {
            if (!model.Cell(row, kColumnStatus).empty()) ++restoredWhenAsked;
        }
        window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
        window_->StartBatchRun();
        runningWhenAsked = window_->Batch().IsRunning();
    });
    window_ = std::make_unique<QueryWindow>(dir_.path());
    window_->RunCreationSteps();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 10000));
    EXPECT_LT(restoredWhenAsked, kRows);
    EXPECT_FALSE(runningWhenAsked);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window_->Results()->Restoring() && !window_->Batch().IsRunning() &&
                   engine::BatchRun::LiveThreadsForTesting() == 0;
        },
        120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(RequestedNumbers().size(), static_cast<size_t>(kRows));
    const auto& model = window_->MainList()->Model();
    for (int row = 0; row < kRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model.Cell(row, kColumnStatus), Gbk("已签收"));
        EXPECT_EQ(model.Cell(row, engine::kColumnFirstTime), "2024-03-01 08:00:00");
        EXPECT_EQ(model.Cell(row, kColumnLastTime), "2024-03-05 10:00:00");
        const auto colour = model.Colours()->Get(row);
        ASSERT_TRUE(colour.has_value());
        EXPECT_NE(colour->text, kOldColour);
        if (::testing::Test::HasFailure()) break;
    }
}

// The rows out of view come back after the window is up; rows removed
// meanwhile shift the others, rows put back (a deletion undone) come back
// elsewhere, and every row still gets its own result.
TEST_F(ResultsMemoryTest, RowsRemovedDuringTheRestoreLeaveEveryRowItsOwnResult) {
    Ini("save_results", "1");
    constexpr int kRows = 3000;
    std::string dat;
    {
        store::OpenStatus status;
        auto store = store::ResultsStore::Open(
            dir_.filePath(QStringLiteral("results.db")).toStdString(), status);
        ASSERT_TRUE(store);
        for (int i = 0; i < kRows; ++i) {
            const std::string number = "YT" + std::to_string(4200000000LL + i);
            dat += number + "&\r\n";
            store::StoredResult stored;
            stored.number = number;
            stored.cells = {Gbk("圆通速递"), "2024-01-01 08:00:00", "x",
                            "2024-01-02 08:00:00", number, Gbk("运输中"), ""};
            stored.succeeded = true;
            store->Record(stored);
        }
        ASSERT_TRUE(store->Flush(std::chrono::seconds(30)));
    }
    WriteDat(dat);
    window_ = std::make_unique<QueryWindow>(dir_.path());
    window_->RunCreationSteps();
    auto& model = window_->MainList()->Model();
    ASSERT_TRUE(window_->Results()->Restoring());
    EXPECT_EQ(model.Cell(0, engine::kColumnLastContent), model.Cell(0, kColumnWaybill));
    model.TakeRows(10, 100);
    auto undone = model.TakeRows(2500, 40);
    model.InsertRows(3, std::move(undone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Results()->Restoring(); }, 60000));
    ASSERT_EQ(model.RowCount(), kRows - 100);
    for (int row = 0; row < model.RowCount(); ++row) {
        ASSERT_EQ(model.Cell(row, engine::kColumnLastContent), model.Cell(row, kColumnWaybill))
            << row;
    }
    EXPECT_EQ(model.TallyOf(Gbk("运输中")), kRows - 100);
}

// A number deleted from the list is forgotten once it has been gone longer
// than keep_days (softset.ini, 30 by default); a listed one never is.
TEST_F(ResultsMemoryTest, NumbersGoneLongerThanTheKeptDaysAreForgottenAtStart) {
    Ini("save_results", "1");
    Start();
    PasteDemoNumbers();
    RunToEnd();
    const std::vector<std::string> numbers = Numbers();
    ASSERT_GT(numbers.size(), 2u);
    const std::string gone = numbers[0];
    const std::string back = numbers[1];
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Batch().RowsInUse(); }, 30000));
    window_->MainList()->SelectRow(0);
    window_->DeleteSelectedRows();
    ASSERT_EQ(Numbers().size(), numbers.size() - 1);
    Restart();
    const auto pruned = [&] {
        return window_->Results()->Store()->WaitPruned(std::chrono::seconds(30));
    };
    ASSERT_TRUE(pruned());
    store::StoredResult result;
    EXPECT_TRUE(window_->Results()->Store()->Find(gone, result));

    // Age the marks: `gone` left 31 days ago; `back` is listed again after
    // 40 days away.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open(dir_.filePath(QStringLiteral("results.db")).toUtf8().constData(), &db),
            SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* age = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO absent(number, since) VALUES(?1, ?2)"
                                     " ON CONFLICT(number) DO UPDATE SET since=?2",
                                     -1, &age, nullptr),
                  SQLITE_OK);
        const std::int64_t now = std::time(nullptr);
        for (const auto& [number, days] : {std::pair{gone, 31}, std::pair{back, 40}}) {
            sqlite3_reset(age);
            sqlite3_bind_blob(age, 1, number.data(), static_cast<int>(number.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(age, 2, now - days * 86400);
            EXPECT_EQ(sqlite3_step(age), SQLITE_DONE);
        }
        sqlite3_finalize(age);
        sqlite3_close(db);
    }
    Ini("keep_days", "60");
    Restart();
    ASSERT_TRUE(pruned());
    EXPECT_TRUE(window_->Results()->Store()->Find(gone, result));

    Ini("keep_days", "");  // the default, 30
    Restart();
    ASSERT_TRUE(pruned());
    EXPECT_FALSE(window_->Results()->Store()->Find(gone, result));
    EXPECT_TRUE(window_->Results()->HistoryText(gone).empty());
    EXPECT_TRUE(window_->Results()->Store()->Find(back, result));
    EXPECT_FALSE(window_->Results()->HistoryText(back).empty());
    EXPECT_FALSE(Column(kColumnStatus)[0].empty());  // `back` shows its result
}

// Another program's SQLite database named results.db (WAL mode, tables of
// its own, one named results): refused with the error balloon, not a byte
// changed, no -wal or -shm left beside it.
TEST_F(ResultsMemoryTest, AnotherProgramsDatabaseIsRefusedUntouched) {
    const QString path = dir_.filePath(QStringLiteral("results.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; CREATE TABLE results(id, score);"
                               " INSERT INTO results VALUES(1, 2.5);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string before = files::ReadFileBytes(path);
    Ini("save_results", "1");
    Start();
    EXPECT_EQ(window_->Results()->Store(), nullptr);
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_.back().kind, 3);
    EXPECT_NE(notices_.back().text.find(Gbk("其他程序")), std::string::npos);
    Restart();
    EXPECT_EQ(files::ReadFileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
}

}  // namespace
}  // namespace quillo::ui
