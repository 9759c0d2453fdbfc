// A QueryWindow in a temporary run directory, with every balloon notice
// recorded, for the offscreen window tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/waybill_columns.h"
#include "files/file_bytes.h"
#include "query_window/intake/number_file_import.h"
#include "query_window/run/results_memory.h"
#include "query_window/window/query_window.h"
#include "text/gbk_text.h"
#include "toolkit/balloon_notifier.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::ui {

class QueryWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        toolkit::BalloonNotifier::Instance().SetDesktopNotificationsEnabled(false);
        toolkit::BalloonNotifier::Instance().SetObserverForTesting(
            [this](const toolkit::BalloonNotice& notice) { notices_.push_back(notice); });
    }

    void TearDown() override {
        if (window_) {
            window_->Batch().StopBatchRun();
            // Workers of a run hold the window as their host; their calls
            // need the GUI thread, so wait while serving events.
            EXPECT_TRUE(QTest::qWaitFor(
                [] { return engine::BatchRun::LiveThreadsForTesting() == 0; }, 60000));
            window_.reset();
        }
        toolkit::BalloonNotifier::Instance().SetObserverForTesting(nullptr);
    }

    // Builds the window and waits until its stored results are all in.
    QueryWindow& Open() {
        window_ = std::make_unique<QueryWindow>(dir_.path());
        window_->RunCreationSteps();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window_->Results()->Restoring(); }, 60000));
        return *window_;
    }

    QString DatPath() const { return dir_.filePath(QStringLiteral("dat.dat")); }
    std::string Dat() const { return files::ReadFileBytes(DatPath()); }
    void WriteDat(const std::string& bytes) const {
        ASSERT_TRUE(files::WriteFileAtomically(DatPath(), bytes));
    }

    // Pastes `text` into the paste box the way a user does (clipboard, Ctrl+V).
    void Paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        window_->PasteBox()->setFocus();
        QTest::keyClick(window_->PasteBox(), Qt::Key_V, Qt::ControlModifier);
    }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Imports a file and waits until the import has added its numbers (or
    // failed); false when it did not finish.
    bool Import(const QString& path) {
        if (!window_->ImportNumbersFromFile(path)) return false;
        return QTest::qWaitFor([this] { return !window_->ImportRunning(); }, 60000);
    }

    std::vector<std::string> Column(int column) const {
        const auto& model = window_->MainList()->Model();
        std::vector<std::string> cells;
        for (int row = 0; row < model.RowCount(); ++row) cells.emplace_back(model.Cell(row, column));
        return cells;
    }
    std::vector<std::string> Numbers() const { return Column(engine::kColumnWaybill); }

    std::string LastNoticeText() const { return notices_.empty() ? "" : notices_.back().text; }

    QTemporaryDir dir_;
    std::unique_ptr<QueryWindow> window_;
    std::vector<toolkit::BalloonNotice> notices_;
};

inline std::string Gbk(std::string_view utf8) { return text::Gbk(utf8); }

}  // namespace quillo::ui
