#include "toolkit/balloon_notifier.h"

#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include "toolkit/notice_popup.h"

namespace quillo::toolkit {
namespace {

TEST(BalloonNotifierTest, WithoutTrayOrDesktopItShowsItsOwnPopupOnTheGuiThread) {
    BalloonNotifier& notifier = BalloonNotifier::Instance();
    notifier.SetDesktopNotificationsEnabled(false);
    std::vector<BalloonNotice> seen;
    std::vector<QThread*> threads;
    notifier.SetObserverForTesting([&](const BalloonNotice& notice) {
        seen.push_back(notice);
        threads.push_back(QThread::currentThread());
    });

    notifier.Show("T", "\xB5\xA5\xBA\xC5", 1);  // 单号
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(notifier.LastRoute(), BalloonNotifier::Route::OwnPopup);
    NoticePopup* popup = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<NoticePopup*>(widget)) popup = candidate;
    }
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Text(), QStringLiteral("单号"));
    EXPECT_FALSE(popup->isActiveWindow());

    // From a worker thread: handed to the GUI thread, the caller does not wait.
    std::thread worker([] { BalloonNotifier::Instance().Show("T", "done", 3); });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 30000));
    EXPECT_EQ(threads[1], QCoreApplication::instance()->thread());
    EXPECT_EQ(seen[1].kind, 3);
    EXPECT_EQ(popup->Text(), QStringLiteral("done"));
    notifier.SetObserverForTesting(nullptr);
}

}  // namespace
}  // namespace quillo::toolkit
