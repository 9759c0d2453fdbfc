// The results memory without its controls: what a failed query keeps, what
// a finished or restored result says of its row, which notices are new, and
// a refused results.db told once and left as it was.
#include "parcels/results_recorder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/waybill_columns.h"
#include "store/results_store.h"
#include "text/gbk_text.h"

namespace quillo::parcels {
namespace {

using engine::kColumnCarrier;
using engine::kColumnLastContent;
using engine::kColumnLastTime;
using engine::kColumnStatus;
using Kind = ResultsRecorder::RowMark::Kind;
using text::Gbk;

struct Fixture {
    QTemporaryDir dir;
    std::vector<std::string> told;
    std::vector<ResultsRecorder::RowMark> marks;
    ResultsRecorder recorder{[this](const std::string& message) { told.push_back(message); },
                             [this](ResultsRecorder::RowMark mark) { marks.push_back(mark); },
                             [](int row) -> std::optional<ResultsRecorder::Colour> {
                                 if (row == 0) return ResultsRecorder::Colour{0x0000FF, 0xFFFFFF};
                                 return std::nullopt;
                             }};
    Fixture() { recorder.SetClock([] { return std::int64_t{1700000000}; }); }
    std::string Path() const { return dir.filePath(QStringLiteral("results.db")).toStdString(); }
};

engine::FinishedRow Finished(int row, const std::string& number, bool succeeded, bool kept,
                             const std::string& lastTime, const std::string& status) {
    engine::FinishedRow finished;
    finished.rowIndex = row;
    finished.number = number;
    finished.succeeded = succeeded;
    finished.keptEarlierResult = kept;
    finished.reason = succeeded ? std::string() : Gbk("网络连接失败");
    finished.cells[kColumnCarrier] = Gbk("圆通速递");
    finished.cells[kColumnLastTime] = lastTime;
    finished.cells[kColumnLastContent] = lastTime.empty() ? std::string() : Gbk("已揽收");
    finished.cells[kColumnStatus] = status;
    return finished;
}

TEST(ResultsRecorderTest, OnlyAShownAnswerIsKeptOverAFailureAndOnlyWhileSaving) {
    Fixture f;
    std::array<std::string, engine::kColumnCount> answer{};
    answer[kColumnCarrier] = Gbk("圆通速递");
    answer[kColumnStatus] = Gbk("运输中");
    std::array<std::string, engine::kColumnCount> failed = answer;
    failed[kColumnStatus] = engine::TrackStatus().queryFailed;
    const std::array<std::string, engine::kColumnCount> nothing{};
    EXPECT_FALSE(f.recorder.KeepsGoodResult(answer));  // switch off
    f.recorder.SetSaving(true);
    EXPECT_TRUE(f.recorder.KeepsGoodResult(answer));
    EXPECT_FALSE(f.recorder.KeepsGoodResult(failed));
    EXPECT_FALSE(f.recorder.KeepsGoodResult(nothing));
}

TEST(ResultsRecorderTest, FinishedAndRestoredResultsMarkTheirRows) {
    Fixture f;
    ASSERT_TRUE(f.recorder.Open(f.Path()));
    f.recorder.SetSaving(true);
    const std::string scan = "2024-03-01 10:00:00";
    f.recorder.RowFinished(Finished(0, "A1", true, false, scan, Gbk("运输中")));
    f.recorder.RowFinished(Finished(1, "B2", true, false, "", ""));
    f.recorder.RowFinished(Finished(0, "A1", false, true, scan, Gbk("运输中")));
    f.recorder.RowFinished(Finished(2, "C3", false, false, "", ""));
    ASSERT_EQ(f.marks.size(), 4u);
    EXPECT_EQ(f.marks[0].kind, Kind::Answered);
    EXPECT_FALSE(f.marks[0].noScan);
    EXPECT_EQ(f.marks[1].kind, Kind::Answered);
    EXPECT_TRUE(f.marks[1].noScan);
    EXPECT_EQ(f.marks[2].kind, Kind::Stale);
    EXPECT_EQ(f.marks[2].reason, Gbk("网络连接失败"));
    EXPECT_EQ(f.marks[3].kind, Kind::Failed);

    // The kept result is in the store with its colour and the failure beside
    // it; read back, it marks its row answered, then stale.
    ASSERT_TRUE(f.recorder.Store()->Flush(std::chrono::seconds(10)));
    store::StoredResult stored;
    ASSERT_TRUE(f.recorder.Store()->Find("A1", stored));
    EXPECT_TRUE(stored.coloured);
    EXPECT_EQ(stored.textColour, 0x0000FFu);
    EXPECT_EQ(stored.failedAt, 1700000000);
    const std::vector<ResultsRecorder::RowMark> restored =
        ResultsRecorder::RestoredMarks(stored, 7);
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0].kind, Kind::Answered);
    EXPECT_EQ(restored[1].kind, Kind::Stale);
    EXPECT_EQ(restored[1].rowIndex, 7);
    const auto times = f.recorder.TimesOf("A1");
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->failedAt, 1700000000);
    EXPECT_EQ(times->queriedAt, 1700000000);
    EXPECT_FALSE(f.recorder.TimesOf("never asked").has_value());
}

TEST(ResultsRecorderTest, WithChangesOnlyANoticeIsToldOncePerText) {
    Fixture f;
    EXPECT_TRUE(f.recorder.WantsNotice("A1", "x"));
    EXPECT_TRUE(f.recorder.WantsNotice("A1", "x"));  // switch off: every notice
    f.recorder.SetChangesOnly(true);
    EXPECT_TRUE(f.recorder.WantsNotice("A1", "x"));
    EXPECT_FALSE(f.recorder.WantsNotice("A1", "x"));
    EXPECT_TRUE(f.recorder.WantsNotice("A1", "y"));
    EXPECT_TRUE(f.recorder.WantsNotice("B2", "y"));
}

TEST(ResultsRecorderTest, ARefusedFileIsToldOnceAndLeftAsItWas) {
    Fixture f;
    const std::string foreign = "not a database, someone else's file\n";
    {
        std::ofstream out(f.Path(), std::ios::binary);
        out << foreign;
    }
    EXPECT_FALSE(f.recorder.Open(f.Path()));
    EXPECT_FALSE(f.recorder.Open(f.Path()));  // not tried again until the next start
    EXPECT_EQ(f.told.size(), 1u);
    EXPECT_EQ(f.recorder.Store(), nullptr);
    std::ifstream in(f.Path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), foreign);
}

TEST(ResultsRecorderTest, KeepDaysAreAPositiveWholeNumberElseTheDefault) {
    const struct {
        const char* text;
        int days;
    } cases[] = {{"7", 7}, {"365", 365}, {"", 30}, {"0", 30}, {"-3", 30}, {"7d", 30}, {" 7", 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(ResultsRecorder::KeepDaysFromText(c.text), c.days) << c.text;
    }
}

}  // namespace
}  // namespace quillo::parcels
