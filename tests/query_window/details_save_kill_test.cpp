// dat.dat and details.dat under kill -9 at random moments: a window that
// adds numbers with their customers (and deletes some) is killed, again and
// again; after each kill every number dat.dat lists has its own customer in
// details.dat.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <string>

#include "files/file_bytes.h"
#include "interop/number_details_file.h"
#include "numbers/number_list_reader.h"
#include "text/gbk_text.h"

namespace {

using quillo::text::Gbk;

TEST(DetailsSaveKillTest, EveryListedNumberKeepsItsCustomerWhateverTheMomentOfTheKill) {
    std::mt19937 random(20270105);
    std::uniform_int_distribution<int> after(5, 400);
    int checked = 0;
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(QUILLO_DETAILS_SAVE_CHILD), {dir.path()});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(30000));
        QTest::qWait(after(random));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));

        const std::string dat =
            quillo::files::ReadFileBytes(dir.filePath(QStringLiteral("dat.dat")));
        const auto details = quillo::interop::LoadNumberDetails(
            quillo::interop::NumberDetailsPath(dir.path()));
        ASSERT_TRUE(details.MayWrite());
        for (const auto& [number, remark] : quillo::numbers::ParseNumberList(dat)) {
            SCOPED_TRACE(number);
            const auto found = details.details.find(number);
            ASSERT_NE(found, details.details.end());
            const long long step = std::stoll(number.substr(2)) - 900000000000LL;
            EXPECT_EQ(found->second.recipient, Gbk("客户") + std::to_string(step));
            ++checked;
        }
    }
    // The kills did land while numbers were being saved.
    EXPECT_GT(checked, 12);
}

}  // namespace
