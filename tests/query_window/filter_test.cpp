// The quick filters of the QueryWindow, driven through its radio buttons, the
// keyword box and "开始筛选": which rows are copied, how they are numbered,
// what is copied, and that the copy is a snapshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "engine/waybill_columns.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {
namespace {

using engine::kColumnCount;
using text::Gbk;
using Cells = toolkit::WaybillTableModel::Cells;

Cells Row(int number, const char* waybill, const char* statusUtf8, const char* lastUtf8) {
    Cells cells;
    cells[engine::kColumnNumber] = std::to_string(number);
    cells[engine::kColumnWaybill] = waybill;
    if (*lastUtf8 != '\0' || *statusUtf8 != '\0') {
        cells[engine::kColumnCarrier] = Gbk("顺丰速运");
        cells[engine::kColumnFirstTime] = "2024-03-01 08:00:00";
        cells[engine::kColumnFirstContent] = Gbk("已揽收");
        cells[engine::kColumnLastTime] = "2024-03-02 09:10:00";
        cells[engine::kColumnRoute] = "2024-03-02 09:10:00 " + Gbk(lastUtf8) + Gbk("[换行]") +
                                      "2024-03-01 08:00:00 " + Gbk("已揽收[换行]");
    }
    cells[engine::kColumnLastContent] = Gbk(lastUtf8);
    cells[engine::kColumnStatus] = Gbk(statusUtf8);
    cells[engine::kColumnRemark] = Gbk("备注") + waybill;
    return cells;
}

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        window_ = std::make_unique<QueryWindow>(dir_.path());
        window_->RunCreationSteps();
        window_->show();
    }

    void Fill() {
        Main().AppendRows({
            Row(1, "SF1001", "已签收", "已签收，签收人：前台 Abc"),
            Row(2, "YT2002", "正在派件中", "派件员正在为您派件"),
            Row(3, "ZT3003", "已到达最后网点", "快件已到达【中国上海浦东网点】"),
            Row(4, "JD4004", "", ""),  // never queried
            Row(5, "EM5005", "运输中", "快件离开【杭州中转部】"),
            Row(6, "ST6006", "查询失败", ""),
            Row(7, "YD7007", "已签收 ", "签收 ABC"),  // one space too many
            Row(8, "SF8008", "已签收", "已签收，签收人：本人"),
        });
    }

    toolkit::WaybillTableModel& Main() { return window_->MainList()->Model(); }
    toolkit::WaybillTableModel& Filtered() { return window_->FilteredList()->Model(); }

    void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 8));
    }
    void Keyword(const char* utf8) {
        window_->KeywordBox()->setText(QString::fromUtf8(utf8));
        Click(window_->KeywordButton());
    }

    bool ShowsFiltered() const {
        return window_->FilteredList()->isVisible() && !window_->MainList()->isVisible();
    }

    // The filtered list holds exactly the main rows `mainRows`, in order,
    // renumbered, without remarks, with the route.
    void ExpectFiltered(const std::vector<int>& mainRows) {
        EXPECT_TRUE(ShowsFiltered());
        ASSERT_EQ(Filtered().RowCount(), static_cast<int>(mainRows.size()));
        for (size_t i = 0; i < mainRows.size(); ++i) {
            const int row = static_cast<int>(i);
            SCOPED_TRACE(mainRows[i]);
            EXPECT_EQ(Filtered().Cell(row, engine::kColumnNumber), std::to_string(i + 1));
            for (int column = engine::kColumnWaybill; column <= engine::kColumnStatus; ++column) {
                EXPECT_EQ(Filtered().Cell(row, column), Main().Cell(mainRows[i], column)) << column;
            }
            EXPECT_EQ(Filtered().Cell(row, engine::kColumnRemark), "");
            EXPECT_EQ(Filtered().Cell(row, engine::kColumnRoute),
                      Main().Cell(mainRows[i], engine::kColumnRoute));
        }
    }

    QTemporaryDir dir_;
    std::unique_ptr<QueryWindow> window_;
};

TEST_F(FilterTest, EachStatusButtonShowsExactlyItsStatus) {
    Fill();
    EXPECT_FALSE(window_->FilteredList()->isVisible());
    EXPECT_TRUE(window_->MainList()->isVisible());

    Click(window_->ShowSignedRadio());
    EXPECT_TRUE(window_->ShowSignedRadio()->isChecked());
    ExpectFiltered({0, 7});
    Click(window_->ShowDeliveringRadio());
    ExpectFiltered({1});
    Click(window_->ShowInTransitRadio());
    ExpectFiltered({4});
    Click(window_->ShowFailedRadio());
    ExpectFiltered({5});
    EXPECT_FALSE(window_->ShowSignedRadio()->isChecked());

    Click(window_->ShowAllRadio());
    EXPECT_TRUE(window_->MainList()->isVisible());
    EXPECT_FALSE(window_->FilteredList()->isVisible());
    EXPECT_EQ(Filtered().RowCount(), 1);  // the filtered list keeps its rows
    EXPECT_EQ(Main().RowCount(), 8);
    EXPECT_EQ(window_->VisibleList(), window_->MainList());
}

TEST_F(FilterTest, EveryFilterOnAnEmptyTableShowsAnEmptyList) {
    for (QAbstractButton* button : std::vector<QAbstractButton*>{
             window_->ShowSignedRadio(), window_->ShowDeliveringRadio(),
             window_->ShowInTransitRadio(), window_->ShowFailedRadio(), window_->KeywordButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        Click(button);
        EXPECT_TRUE(ShowsFiltered());
        EXPECT_EQ(Filtered().RowCount(), 0);
        Click(window_->ShowAllRadio());
        EXPECT_TRUE(window_->MainList()->isVisible());
        EXPECT_FALSE(window_->FilteredList()->isVisible());
    }
}

TEST_F(FilterTest, KeywordSearchesTheLastRecord) {
    Fill();
    // The box starts with real text, which is searched for as it is.
    EXPECT_EQ(window_->KeywordBox()->text(), QStringLiteral("最后记录关键词筛选"));
    Click(window_->KeywordButton());
    ExpectFiltered({});
    EXPECT_TRUE(window_->ShowAllRadio()->isChecked());  // the radio buttons stay

    Keyword("Abc");
    ExpectFiltered({0});
    Keyword("abc");  // letter case matters
    ExpectFiltered({});
    Keyword("ABC");
    ExpectFiltered({6});
    Keyword("签收");
    ExpectFiltered({0, 6, 7});
    Keyword("");  // every row that has a last record
    ExpectFiltered({0, 1, 2, 4, 6, 7});
    // "中国" is D6D0 B9FA; "泄" is D0B9, which lies across the two characters.
    Keyword("泄");
    ExpectFiltered({});
    Keyword("中国");
    ExpectFiltered({2});
    EXPECT_TRUE(window_->ShowAllRadio()->isChecked());
}

TEST_F(FilterTest, TheFilteredListIsASnapshotUntilTheNextFilterAction) {
    Fill();
    Click(window_->ShowDeliveringRadio());
    ExpectFiltered({1});

    // A query result arrives for another row; the view does not follow.
    Main().SetCell(4, engine::kColumnStatus, Gbk("正在派件中"));
    Main().SetCell(1, engine::kColumnLastContent, Gbk("新的记录"));
    EXPECT_EQ(Filtered().RowCount(), 1);
    EXPECT_EQ(Filtered().Cell(0, engine::kColumnLastContent), Gbk("派件员正在为您派件"));

    // Clicking the selected button again takes a fresh copy.
    Click(window_->ShowDeliveringRadio());
    ExpectFiltered({1, 4});
    EXPECT_EQ(Filtered().Cell(0, engine::kColumnLastContent), Gbk("新的记录"));
}

// A copy keeps the main row it came from: a kept older result shows in the
// copy as in the main list (mark, italics), and a remark typed into a copy
// reaches its main row after a run changed that row and a row above went.
TEST_F(FilterTest, CopiesKeepTheirMainRowAndItsQueryState) {
    Fill();
    Main().MarkStale(7, "timeout", 1700000000);
    Click(window_->ShowSignedRadio());
    ExpectFiltered({0, 7});
    EXPECT_FALSE(Filtered().Rows().Stale(0));
    EXPECT_TRUE(Filtered().Rows().Stale(1));
    ASSERT_NE(Filtered().Rows().Note(1), nullptr);
    EXPECT_EQ(Filtered().Rows().Note(1)->staleReason, "timeout");
    const auto italic = [this](int row) {
        return Filtered()
            .data(Filtered().index(row, engine::kColumnStatus), Qt::FontRole)
            .value<QFont>()
            .italic();
    };
    EXPECT_FALSE(italic(0));
    EXPECT_TRUE(italic(1));

    Main().SetCell(0, engine::kColumnLastContent, Gbk("已签收，签收人：本人"));
    Main().TakeRows(2, 1);
    ASSERT_TRUE(Filtered().setData(Filtered().index(1, engine::kColumnRemark),
                                   QStringLiteral("后来的备注")));
    EXPECT_EQ(Main().Cell(6, engine::kColumnRemark), Gbk("后来的备注"));
    EXPECT_EQ(Filtered().Cell(1, engine::kColumnRemark), Gbk("后来的备注"));
    ASSERT_TRUE(Filtered().setData(Filtered().index(0, engine::kColumnRemark), QStringLiteral("改")));
    EXPECT_EQ(Main().Cell(0, engine::kColumnRemark), Gbk("改"));
}

}  // namespace
}  // namespace quillo::ui
