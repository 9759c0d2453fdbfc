// The status line's counts come from a running tally of the main list's
// status column. Every path that writes a row must keep that tally equal to
// a recount of the rows: start-up with stored results, runs (answered,
// failed, stopped by an outage), delete and undo, import, paste, remarks and
// filters. A fixed-seed random sequence of those operations drives the real
// window (offscreen) against the loopback service, and the tally is checked
// against a recount after every step.
//
// ExpectTallyMatchesRecount is the one place that says what the tally must
// show: counts over further groupings of the status column belong there too.
#include <QCheckBox>
#include <QFont>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <array>
#include <map>
#include <random>
#include <set>

#include "demo_service.h"
#include "demo_trace.h"
#include "engine/status_families.h"
#include "files/ini_file.h"
#include "parcels/parcel_rows.h"
#include "parcels/row_rules.h"
#include "query_window/overview/overview_filters.h"
#include "query_window/overview/status_line.h"
#include "query_window/run/run_scope.h"
#include "query_window_fixture.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

using engine::kColumnStatus;

class StatusTallyTest : public QueryWindowFixture {
protected:
    void SetUp() override {
        QueryWindowFixture::SetUp();
        demo::DemoServiceOptions options;
        // Some answers are no result: those rows fail.
        options.fault = demo::Fault::Html;
        options.faultPercent = 20;
        service_ = std::make_unique<demo::DemoService>(options);
        ASSERT_TRUE(service_->start(0));
        Ini("service_host", service_->host());
        Ini("service_sign", options.sign);
        Ini("service_login", options.login);
        Ini("save_results", "1");
    }
    void TearDown() override {
        QueryWindowFixture::TearDown();
        service_->stop();
    }

    void Ini(const char* key, const std::string& value) {
        ASSERT_TRUE(files::IniFile::WriteKey(dir_.filePath(QStringLiteral("softset.ini")), key, key,
                                             value));
    }

    void Start() {
        Open();
        window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(2));
    }

    void RunToEnd() {
        window_->StartBatchRun();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The stop button goes grey when the window has seen the end.
                return !window_->Batch().IsRunning() && !window_->StopButton()->isEnabled() &&
                       engine::BatchRun::LiveThreadsForTesting() == 0;
            },
            120000));
        QCoreApplication::processEvents();
    }

    // The tally against a recount of the main list, and the status line
    // against both.
    void ExpectTallyMatchesRecount(const std::string& step) {
        SCOPED_TRACE(step);
        QCoreApplication::processEvents();  // the status line is redrawn once per turn
        const toolkit::WaybillTableModel& model = window_->MainList()->Model();
        std::map<std::string, int> recount;
        for (int row = 0; row < model.RowCount(); ++row) ++recount[std::string(model.Cell(row, kColumnStatus))];

        const engine::TrackStatusTexts& s = engine::TrackStatus();
        std::set<std::string> texts = {"",
                                       s.signedFor,
                                       s.refused,
                                       s.inTransit,
                                       s.atLastBranch,
                                       s.atDestination,
                                       s.outForDelivery,
                                       s.deliveryProblem,
                                       s.queryFailed};
        for (const auto& [text, count] : recount) texts.insert(text);
        for (const std::string& text : texts) {
            const auto found = recount.find(text);
            EXPECT_EQ(model.TallyOf(text), found == recount.end() ? 0 : found->second)
                << "status \"" << text << "\"";
        }

        // The status line: "共N单" (or "显示 n / 共N单"), then one count per
        // family, adding up to N.
        QCoreApplication::processEvents();
        const StatusLine& line = *window_->Status();
        // A row's family reads its query state too (a kept older result is
        // 查询失败, an answer without a scan 暂无轨迹): recounted row by row.
        std::array<int, engine::kStatusFamilyCount> byFamily{};
        const parcels::ParcelRows& records = model.Rows();
        for (int row = 0; row < records.Count(); ++row) {
            ++byFamily[static_cast<size_t>(
                engine::StatusFamilies::Index(parcels::FamilyOf(records.Facts(row))))];
        }
        EXPECT_EQ(line.FamilyCounts(), byFamily);
        // Every kept older result (its status in italics) is among the failures.
        int stale = 0;
        for (int row = 0; row < model.RowCount(); ++row) {
            const QVariant font = model.index(row, kColumnStatus).data(Qt::FontRole);
            if (font.isValid() && font.value<QFont>().italic()) {
                ++stale;
                EXPECT_EQ(records.Family(row), engine::StatusFamily::Failed);
            }
        }
        EXPECT_LE(stale, byFamily[static_cast<size_t>(
                             engine::StatusFamilies::Index(engine::StatusFamily::Failed))]);
        // A live view shows exactly the rows it lets through, no copy.
        if (window_->MainList()->ShowsPart()) {
            EXPECT_EQ(window_->VisibleList(), window_->MainList());
            EXPECT_LE(window_->MainList()->ShownRowCount(), model.RowCount());
        }
        int sum = 0;
        for (engine::StatusFamily family : engine::kStatusFamilies) {
            const int count = byFamily[static_cast<size_t>(engine::StatusFamilies::Index(family))];
            sum += count;
            EXPECT_EQ(line.FamilyButton(family)->text(),
                      toolkit::FromGbk(engine::StatusFamilies::Name(family)) + QChar(u' ') +
                          QString::number(count));
        }
        EXPECT_EQ(sum, model.RowCount());
        EXPECT_TRUE(
            window_->StatusLabel()->text().endsWith(QStringLiteral("共%1单").arg(model.RowCount())))
            << window_->StatusLabel()->text().toStdString();
        ++checks_;
    }

    std::unique_ptr<demo::DemoService> service_;
    int checks_ = 0;
};

TEST_F(StatusTallyTest, TallyEqualsRecountAfterRandomOperations) {
    std::mt19937 random(18);
    const auto pick = [&](int below) {
        return std::uniform_int_distribution<int>(0, std::max(below - 1, 0))(random);
    };
    std::vector<std::string> pool = demo::DemoNumbers();
    for (int i = 0; i < 12; ++i) pool.push_back("8800" + std::to_string(100000 + i * 37));
    const auto numbers = [&](int count) {
        QStringList picked;
        for (int i = 0; i < count; ++i) {
            picked << QString::fromStdString(
                pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))]);
        }
        return picked.join(QStringLiteral("\n"));
    };

    Start();
    window_->PasteBox()->setPlainText(numbers(12));
    window_->AddPastedNumbers();
    ExpectTallyMatchesRecount("first paste");

    enum Op {
        kPaste,
        kRun,
        kOutage,
        kDelete,
        kUndo,
        kImport,
        kRemark,
        kFilter,
        kRestart,
        kDeleteAll,
        kFamily,
        kCarrier,
        kProblems,
        kChanges,
        kLiveSwitch,
        kContinue,
        kOps
    };
    const char* const names[] = {"paste",  "run",     "outage",  "delete",  "undo",
                                 "import", "remark",  "filter",  "restart", "delete all",
                                 "family", "carrier", "problems", "changes", "live switch",
                                 "continue"};
    for (int step = 0; step < 60; ++step) {
        const Op op = static_cast<Op>(step < 3 ? kRun : pick(kOps));
        toolkit::WaybillTableModel& model = window_->MainList()->Model();
        switch (op) {
            case kPaste:
                window_->PasteBox()->setPlainText(numbers(1 + pick(4)));
                window_->AddPastedNumbers();
                break;
            case kRun:
                RunToEnd();
                break;
            case kOutage:
                // Nothing listens on port 1: the run stops after ten rows.
                Ini("service_host", "127.0.0.1:1");
                RunToEnd();
                Ini("service_host", service_->host());
                // A stop by the unreachable rule reads as a stop.
                if (model.RowCount() > 10) {
                    EXPECT_TRUE(window_->Status()->LeadText().contains(QStringLiteral("已停止")));
                }
                break;
            case kDelete: {
                QItemSelectionModel* selection = window_->MainList()->selectionModel();
                selection->clearSelection();
                for (int i = 1 + pick(3); i > 0 && model.RowCount() > 0; --i) {
                    selection->select(model.index(pick(model.RowCount()), 1),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
                window_->DeleteSelectedRows();
                break;
            }
            case kUndo:
                window_->UndoDelete();
                break;
            case kImport: {
                const QString path = dir_.filePath(QStringLiteral("import%1.txt").arg(step));
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(numbers(1 + pick(4)).toUtf8());
                file.close();
                ASSERT_TRUE(window_->ImportNumbersFromFile(path));
                // The file is read off the GUI thread; its rows come in later.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->ImportRunning(); }, 30000));
                break;
            }
            case kRemark:
                if (model.RowCount() > 0) {
                    window_->SetRemark(pick(model.RowCount()), QStringLiteral("备注%1").arg(step));
                }
                break;
            case kFilter: {
                QRadioButton* radios[] = {window_->ShowAllRadio(), window_->ShowSignedRadio(),
                                          window_->ShowDeliveringRadio(),
                                          window_->ShowInTransitRadio(),
                                          window_->ShowFailedRadio()};
                const int choice = pick(6);
                if (choice < 5) {
                    QTest::mouseClick(radios[choice], Qt::LeftButton);
                } else {
                    window_->KeywordBox()->setText(QStringLiteral("派"));
                    Click(window_->KeywordButton());
                }
                break;
            }
            case kRestart:
                ASSERT_TRUE(window_->SaveAndStopForShutdown());
                ASSERT_TRUE(QTest::qWaitFor(
                    [] { return engine::BatchRun::LiveThreadsForTesting() == 0; }, 60000));
                window_.reset();
                Start();
                break;
            case kDeleteAll:
                if (pick(3) == 0) window_->DeleteAllRows();
                break;
            case kFamily: {
                const auto family = engine::kStatusFamilies[static_cast<size_t>(
                    pick(static_cast<int>(engine::kStatusFamilyCount)))];
                QTest::mouseClick(window_->Status()->FamilyButton(family), Qt::LeftButton);
                break;
            }
            case kCarrier: {
                QComboBox* carriers = window_->Overview()->CarrierBox();
                if (carriers->count() > 0) carriers->setCurrentIndex(pick(carriers->count()));
                break;
            }
            case kProblems:
                QTest::mouseClick(window_->Overview()->ProblemButton(), Qt::LeftButton);
                break;
            case kChanges:
                QTest::mouseClick(window_->Overview()->ChangesButton(), Qt::LeftButton);
                break;
            case kLiveSwitch:
                window_->Overview()->LiveSwitch()->toggle();
                break;
            case kContinue:
                if (window_->Scope()->ContinueButton()->isVisibleTo(window_.get())) {
                    Click(window_->Scope()->ContinueButton());
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] {
                            return !window_->Batch().IsRunning() &&
                                   !window_->StopButton()->isEnabled() &&
                                   engine::BatchRun::LiveThreadsForTesting() == 0;
                        },
                        120000));
                    QCoreApplication::processEvents();
                }
                break;
            case kOps:
                break;
        }
        ExpectTallyMatchesRecount("step " + std::to_string(step) + ": " + names[op]);
        if (HasFailure()) break;  // the first step that breaks the tally says most
    }
    EXPECT_EQ(checks_, 61);
}

}  // namespace
}  // namespace quillo::ui
