// The 服务账号 section with 快递100 and 快递鸟, and whole runs on their
// wires against the loopback service: the choice and fields land in
// softset.ini, 测试连接 says what the service answered, and a run fills the
// rows from the services' states, keeps recognised carriers in details.dat
// and spends no query twice within the hour.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "courier_wires.h"
#include "demo_service.h"
#include "engine/carrier_codes.h"
#include "engine/services/query_ledger.h"
#include "engine/services/registry.h"
#include "engine/service_state_rules.h"
#include "files/ini_file.h"
#include "interop/number_details_file.h"
#include "query_window/intake/number_details_book.h"
#include "query_window/settings/service_account_fields.h"
#include "query_window/overview/status_line.h"
#include "query_window/run/run_scope.h"
#include "query_window_fixture.h"

namespace quillo::ui {
namespace {

class ServiceAccountTest : public QueryWindowFixture {
protected:
    void SetUp() override {
        QueryWindowFixture::SetUp();
        engine::QueryLedger::Instance().ResetForTesting();
        ASSERT_TRUE(service_.start(0));
    }
    void TearDown() override {
        QueryWindowFixture::TearDown();
        engine::QueryLedger::Instance().ResetForTesting();
    }

    QString IniPath() const { return dir_.filePath(QStringLiteral("softset.ini")); }
    void Write(const char* key, const std::string& value) {
        ASSERT_TRUE(files::IniFile::WriteKey(IniPath(), key, key, value));
    }
    std::string Ini(const char* key) const { return files::IniFile::ReadKey(IniPath(), key, key); }
    void PointAtDemo() {
        Write("k100_url", service_.k100QueryUrl());
        Write("k100_auto_url", service_.k100AutoUrl());
        Write("kdn_url", service_.kdnUrl());
    }
    static void Type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        field->insert(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QString Test(ServiceAccountFields& account) {
        account.TestButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return account.TestButton()->isEnabled(); }, 60000));
        return account.TestResult()->text();
    }
    bool WaitForNotice(const std::string& prefix) {
        return QTest::qWaitFor(
            [&] {
                for (const auto& notice : notices_) {
                    if (notice.text.rfind(prefix, 0) == 0) return true;
                }
                return false;
            },
            120000);
    }

    demo::DemoService service_;
};

TEST_F(ServiceAccountTest, ChoiceAndFieldsAreStoredAndTestConnectionSaysWhatTheServiceAnswered) {
    PointAtDemo();
    QueryWindow& window = Open();
    window.SettingsPanel()->show();
    ServiceAccountFields& account = *window.ServiceAccount();
    EXPECT_TRUE(account.HostField()->isVisibleTo(window.SettingsPanel()));
    EXPECT_FALSE(account.K100KeyField()->isVisibleTo(window.SettingsPanel()));

    account.KindBox()->setCurrentIndex(account.KindBox()->findData(QStringLiteral("kuaidi100")));
    EXPECT_EQ(Ini("service_kind"), "kuaidi100");
    EXPECT_FALSE(account.HostField()->isVisibleTo(window.SettingsPanel()));
    EXPECT_TRUE(account.K100KeyField()->isVisibleTo(window.SettingsPanel()));
    EXPECT_EQ(account.K100KeyField()->echoMode(), QLineEdit::Password);
    Type(account.K100CustomerField(), QString::fromLatin1(demo::kK100Customer));
    Type(account.K100KeyField(), QStringLiteral("WRONGKEY"));
    EXPECT_EQ(Ini("k100_customer"), demo::kK100Customer);
    EXPECT_EQ(Test(account), QStringLiteral("签名错误"));
    Type(account.K100KeyField(), QString::fromLatin1(demo::kK100Key));
    EXPECT_EQ(Test(account), QStringLiteral("可以使用"));
    Type(account.K100CustomerField(), QString::fromLatin1(demo::kK100ExpiredCustomer));
    Type(account.K100KeyField(), QString::fromLatin1(demo::kK100ExpiredKey));
    EXPECT_EQ(Test(account), QStringLiteral("key已过期或余额不足"));

    account.KindBox()->setCurrentIndex(account.KindBox()->findData(QStringLiteral("kdniao")));
    EXPECT_EQ(Ini("service_kind"), "kdniao");
    Type(account.KdnIdField(), QString::fromLatin1(demo::kKdnNoPlanId));
    Type(account.KdnKeyField(), QString::fromLatin1(demo::kKdnNoPlanKey));
    EXPECT_EQ(Test(account), QStringLiteral("没有可用套餐"));
    Type(account.KdnIdField(), QString::fromLatin1(demo::kKdnId));
    Type(account.KdnKeyField(), QString::fromLatin1(demo::kKdnKey));
    EXPECT_EQ(Test(account), QStringLiteral("可以使用"));
    account.KdnTypeBox()->setCurrentIndex(1);
    EXPECT_EQ(Ini("kdn_type"), "8001");
    EXPECT_FALSE(account.KdnCapBox()->isEnabled());

    // Nothing listens there.
    Write("kdn_url", "http://127.0.0.1:1/Ebusiness/EbusinessOrderHandle.aspx");
    EXPECT_EQ(Test(account), QStringLiteral("连接失败"));

    const engine::ServiceSettings read = window.ReadServiceSettings();
    EXPECT_EQ(read.kind, engine::ServiceKind::Kdniao);
    EXPECT_EQ(read.kdnId, demo::kKdnId);
    EXPECT_EQ(read.kdnType, "8001");
}

TEST_F(ServiceAccountTest, Kuaidi100RunFillsRowsKeepsCarriersAndSkipsWithinTheHour) {
    PointAtDemo();
    Write("service_kind", "kuaidi100");
    Write("k100_customer", demo::kK100Customer);
    Write("k100_key", demo::kK100Key);
    Open();
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    const std::vector<std::string> numbers = demo::CourierDemoNumbers(false);
    QStringList pasted;
    for (const std::string& number : numbers) pasted << QString::fromStdString(number);
    Paste(pasted.join(QStringLiteral("\n")));
    Click(window_->StartButton());
    ASSERT_TRUE(WaitForNotice(Gbk("单号查询完毕")));
    QCoreApplication::processEvents();

    const toolkit::WaybillTableModel& model = window_->MainList()->Model();
    ASSERT_EQ(model.RowCount(), static_cast<int>(numbers.size()));
    const std::vector<int>& states = demo::CourierWires::Kuaidi100States();
    for (int row = 0; row < model.RowCount(); ++row) {
        const std::string number(model.Cell(row, engine::kColumnWaybill));
        SCOPED_TRACE(number);
        if (static_cast<std::size_t>(row) < states.size()) {
            const engine::StateStatus expected = engine::ServiceStateRules::Status(
                engine::ServiceKind::Kuaidi100, std::to_string(states[row]));
            ASSERT_NE(expected.status, nullptr);
            EXPECT_EQ(model.Cell(row, engine::kColumnStatus), *expected.status);
            EXPECT_FALSE(model.Cell(row, engine::kColumnCarrier).empty());
        }
    }
    const auto rowOf = [&](const std::string& number) {
        for (int row = 0; row < model.RowCount(); ++row) {
            if (model.Cell(row, engine::kColumnWaybill) == number) return row;
        }
        return -1;
    };
    EXPECT_EQ(model.Cell(rowOf("UNK000000001"), engine::kColumnLastContent),
              Gbk("无法识别快递公司"));
    EXPECT_EQ(model.Cell(rowOf("SF1400000001"), engine::kColumnLastContent),
              Gbk("需要收件人手机后四位"));

    // Recognised carriers are kept beside dat.dat, owner-only.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return interop::LoadNumberDetails(interop::NumberDetailsPath(dir_.path()))
                       .details.size() >= states.size();
        },
        10000));
    const numbers::NumberDetailsMap details =
        interop::LoadNumberDetails(interop::NumberDetailsPath(dir_.path())).details;
    EXPECT_FALSE(details.at(numbers.front()).carrier.empty());

    // The phone tail for the 顺丰 row, then a second run within the hour:
    // only that row (never queried) is asked; the others are counted.
    window_->SetPhoneTailOf({"SF1400000001"}, "138 0013 8888");
    EXPECT_EQ(window_->DetailsBook()->Hints("SF1400000001").phoneTail, "8888");
    const int before = service_.courierQueries();
    notices_.clear();
    Click(window_->StartButton());
    ASSERT_TRUE(WaitForNotice(Gbk("单号查询完毕")));
    QCoreApplication::processEvents();
    EXPECT_EQ(service_.courierQueries(), before + 1);
    EXPECT_EQ(service_.courierRapidRepeats(), 0);
    EXPECT_NE(LastNoticeText().find(Gbk("单距上次查询不足1小时，未重复查询")), std::string::npos);
    EXPECT_EQ(model.Cell(rowOf("SF1400000001"), engine::kColumnCarrier), Gbk("顺丰速运"));
}

// A carriers.txt that cannot serve (a FIFO would hang the start, a link to
// /dev/zero fill the memory, a folder, a file with no usable line) never
// stops the start: the window opens with the built-in table, a notice names
// the file and what to do, and the file is left as it was.
TEST_F(ServiceAccountTest, ACarriersFileThatCannotServeIsNamedAndLeftAsItIs) {
    const QString path = dir_.filePath(QStringLiteral("carriers.txt"));
    const QByteArray name = QFile::encodeName(path);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); }},
        {"/dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }},
        {"too large", [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(static_cast<qint64>(engine::CarrierCodes::kMaxFileBytes) + 1));
         }},
        {"no usable line", [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("# only a comment\nname without codes\n");
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        make();
        struct stat before {};
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        notices_.clear();
        Open();
        ASSERT_FALSE(notices_.empty());
        EXPECT_EQ(notices_.front().kind, 3);
        EXPECT_NE(notices_.front().text.find(Gbk("无法使用快递公司表")), std::string::npos);
        EXPECT_NE(notices_.front().text.find(Gbk("carriers.txt")), std::string::npos);
        EXPECT_NE(engine::CarrierCodes::Current()->FindByName(Gbk("顺丰")), nullptr);
        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        window_.reset();
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            ASSERT_TRUE(QDir().rmdir(path));
        } else {
            ASSERT_TRUE(QFile::remove(path));
        }
    }
}

// A row whose query failed for want of the right phone tail: the fix is
// answered at once by 重新查询选中 (not "不足1小时"), and the old error goes
// from the row the moment the fix is made.
TEST_F(ServiceAccountTest, AFixedRowIsAnsweredAtOnce) {
    PointAtDemo();
    Write("service_kind", "kuaidi100");
    Write("k100_customer", demo::kK100Customer);
    Write("k100_key", demo::kK100Key);
    WriteDat("SF1400000009&\r\n");
    Open();
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    window_->SetPhoneTailOf({"SF1400000009"}, "1234");  // the wrong one
    Click(window_->StartButton());
    ASSERT_TRUE(WaitForNotice(Gbk("单号查询完毕")));
    QCoreApplication::processEvents();
    const toolkit::WaybillTableModel& model = window_->MainList()->Model();
    ASSERT_EQ(service_.courierQueries(), 1);
    EXPECT_EQ(model.Cell(0, engine::kColumnLastContent), Gbk("需要收件人手机后四位"));

    // The fix clears the row only once no worker may still write it.
    ASSERT_TRUE(window_->Batch().WaitForIdleForTesting(std::chrono::seconds(10)));
    window_->SetPhoneTailOf({"SF1400000009"}, "8888");
    EXPECT_EQ(model.Cell(0, engine::kColumnLastContent), "");
    EXPECT_EQ(model.Cell(0, engine::kColumnStatus), "");
    EXPECT_EQ(model.Cell(0, engine::kColumnCarrier), Gbk("顺丰速运"));
    notices_.clear();
    window_->MainList()->SelectRow(0);
    window_->Scope()->RequerySelected();
    ASSERT_TRUE(WaitForNotice(Gbk("单号查询完毕")));
    QCoreApplication::processEvents();
    EXPECT_EQ(service_.courierQueries(), 2);
    EXPECT_FALSE(model.Cell(0, engine::kColumnStatus).empty());
    EXPECT_NE(model.Cell(0, engine::kColumnStatus), engine::TrackStatus().queryFailed);

    // Asked again now: the hour holds; "立即重新查询（不计间隔）" says what it
    // costs and asks anyway.
    notices_.clear();
    window_->Scope()->RequerySelected();
    ASSERT_TRUE(WaitForNotice(Gbk("单号查询完毕")));
    EXPECT_EQ(service_.courierQueries(), 2);
    QString asked;
    window_->SetConfirmForTesting([&asked](const QString& text) {
        asked = text;
        return true;
    });
    notices_.clear();
    window_->Scope()->RequeryAnywayAction()->trigger();
    ASSERT_TRUE(WaitForNotice(Gbk("单号查询完毕")));
    EXPECT_EQ(service_.courierQueries(), 3);
    EXPECT_TRUE(asked.contains(QStringLiteral("最多用掉 1 次查询"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("刚查询过不久"))) << asked.toStdString();
}

// An expired key stops the run as 停止 does: the status line says why, the
// progress bar starts from nothing and 继续 asks the rows not reached once
// the account is fixed.
TEST_F(ServiceAccountTest, AnAccountStopOffersContinue) {
    PointAtDemo();
    Write("service_kind", "kuaidi100");
    Write("k100_customer", demo::kK100ExpiredCustomer);
    Write("k100_key", demo::kK100ExpiredKey);
    std::string dat;
    for (int i = 0; i < 8; ++i) dat += "YT72000000" + std::to_string(10 + i) + "&\r\n";
    WriteDat(dat);
    Open();
    std::vector<std::string> numbers;
    for (int i = 0; i < 8; ++i) numbers.push_back("YT72000000" + std::to_string(10 + i));
    window_->SetCarrierOf(numbers, Gbk("圆通速递"));
    window_->Batch().SetStartSpacingForTesting(std::chrono::milliseconds(5));
    Click(window_->StartButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Scope()->ContinueButton()->isVisibleTo(window_.get()); },
                                60000));
    EXPECT_TRUE(window_->Status()->Text().contains(QStringLiteral("已停止（账号问题：")))
        << window_->Status()->Text().toStdString();
    EXPECT_TRUE(window_->Status()->Text().contains(QStringLiteral("key已过期或余额不足")));
    EXPECT_EQ(window_->ProgressBar()->value(), 0);

    // The account is fixed: 继续 asks the rows the run had not reached.
    Write("k100_customer", demo::kK100Customer);
    Write("k100_key", demo::kK100Key);
    notices_.clear();
    Click(window_->Scope()->ContinueButton());
    ASSERT_TRUE(WaitForNotice(Gbk("单号查询完毕")));
    // Every row: the ones in flight when the account stopped the run too.
    EXPECT_EQ(service_.courierQueries(), 8);
    for (int row = 0; row < 8; ++row) {
        EXPECT_FALSE(window_->MainList()->Model().Cell(row, engine::kColumnStatus).empty()) << row;
    }
}

// Before a run that would pass 快递鸟's daily cap, the line under 查一下
// says what it will use and what is left.
TEST_F(ServiceAccountTest, ALineUnderTheStartButtonWarnsBeforeTheCap) {
    PointAtDemo();
    Write("service_kind", "kdniao");
    Write("kdn_id", demo::kKdnId);
    Write("kdn_key", demo::kKdnKey);
    Write("kdn_daily_cap", "3");
    WriteDat("YT8100000001&\r\nYT8100000002&\r\nYT8100000003&\r\nYT8100000004&\r\n");
    Open();
    window_->RefreshRunCost();
    EXPECT_FALSE(window_->RunCostLabel()->isHidden());
    EXPECT_EQ(window_->RunCostLabel()->text(), QStringLiteral("本次约用4次查询，今天还剩3次"));
    Write("kdn_daily_cap", "500");
    window_->RefreshRunCost();
    EXPECT_TRUE(window_->RunCostLabel()->isHidden());
}

// The 服务账号 panel is built from the services' profiles: a service the
// registry adds gets its choice and its fields, stored as they change and
// read back for a run; 快递鸟's per-number interval is one of its fields.
TEST_F(ServiceAccountTest, ThePanelIsBuiltFromTheProfiles) {
    static const engine::ServiceProfile profile = [] {
        engine::ServiceProfile p;
        p.kind = engine::ServiceKind("panelsvc");
        p.displayName = "面板测试";
        p.fields = {{"pst_account", "账号"},
                    {"pst_secret", "密钥", true},
                    {"pst_mode", "方式", false, {{"a", "甲"}, {"b", "乙"}}, 0, "a"},
                    {"pst_rounds", "次数", false, {}, 1, "7"}};
        p.carrierColumn = "panelsvc";
        p.make = engine::ServiceRegistry::Of(engine::ServiceKind::Kuaidi100).make;
        return p;
    }();
    engine::ServiceRegistry::Register(profile);
    QueryWindow& window = Open();
    window.SettingsPanel()->show();
    ServiceAccountFields& account = *window.ServiceAccount();
    const int index = account.KindBox()->findData(QStringLiteral("panelsvc"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(account.KindBox()->itemText(index), QStringLiteral("面板测试"));
    account.KindBox()->setCurrentIndex(index);
    EXPECT_EQ(Ini("service_kind"), "panelsvc");
    auto* secret = window.findChild<QLineEdit*>(QStringLiteral("pst_secret"));
    auto* accountField = window.findChild<QLineEdit*>(QStringLiteral("pst_account"));
    auto* mode = window.findChild<QComboBox*>(QStringLiteral("pst_mode"));
    auto* rounds = window.findChild<QSpinBox*>(QStringLiteral("pst_rounds"));
    ASSERT_TRUE(secret && accountField && mode && rounds);
    EXPECT_TRUE(secret->isVisibleTo(window.SettingsPanel()));
    EXPECT_FALSE(account.K100KeyField()->isVisibleTo(window.SettingsPanel()));
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(rounds->value(), 7);
    Type(accountField, QStringLiteral("me"));
    Type(secret, QStringLiteral("s3cret"));
    mode->setCurrentIndex(1);
    rounds->setValue(9);
    EXPECT_EQ(Ini("pst_account"), "me");
    EXPECT_EQ(Ini("pst_secret"), "s3cret");
    EXPECT_EQ(Ini("pst_mode"), "b");
    EXPECT_EQ(Ini("pst_rounds"), "9");
    const engine::ServiceSettings read = window.ReadServiceSettings();
    EXPECT_EQ(read.kind, profile.kind);
    EXPECT_EQ(read.Value("pst_secret"), "s3cret");
    EXPECT_EQ(read.Value("pst_mode"), "b");

    account.KindBox()->setCurrentIndex(account.KindBox()->findData(QStringLiteral("kdniao")));
    auto* interval = window.findChild<QSpinBox*>(QStringLiteral("kdn_interval"));
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->value(), 30);
    interval->setValue(45);
    EXPECT_EQ(window.ReadServiceSettings().kdnIntervalMinutes, 45);
}

}  // namespace
}  // namespace quillo::ui
