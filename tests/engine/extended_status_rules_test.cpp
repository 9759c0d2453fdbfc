#include "engine/extended_status_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/extended_status_texts.h"
#include "engine/in_memory_host.h"
#include "engine/status_families.h"
#include "engine/status_rules.h"
#include "engine/waybill_columns.h"
#include "host_call_printer.h"
#include "text/gbk_text.h"
#include "text/simplified_script.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// What the worker runs with the switch on.
std::string ClassifyWithSwitchOn(QueryHost& host, const StatusInput& input) {
    return ExtendedStatusRules::ApplyWithStatusRules(host, input);
}

// What a reading tells: nothing, an arrival notice, or an exception notice
// (the exceptions' notice box, the 异常 colour).
enum class Told { kNothing, kArrival, kException };

HostCall NoticeCall(Told told, const std::string& notice) {
    return told == Told::kException ? HostCall::ExceptionNotice(notice) : HostCall::Notice(notice);
}

struct PipelineCase {
    const char* content;   // UTF-8
    const char* status;    // UTF-8, "" when nothing holds
    std::uint32_t colour;  // the one SetRowColour; ignored when status is ""
    Told notice;
};

class ExtendedPipelineTest : public ::testing::TestWithParam<PipelineCase> {};

// Texts the status rules leave empty: the extended rules give one status, one
// colour and at most one notice, and touch nothing when no rule holds.
TEST_P(ExtendedPipelineTest, FirstExtendedRuleDecidesOnceTheStatusRulesLeaveItEmpty) {
    const PipelineCase& c = GetParam();
    const std::string content = Gbk(c.content);
    const std::string time = "2022-09-20 09:51:07", number = "73190553102532";
    const std::string carrier = Gbk("中通快递");

    InMemoryHost onlyStatusRules;
    onlyStatusRules.AppendRow(number);
    ASSERT_EQ(StatusRules::Apply(onlyStatusRules, StatusInput{0, content, time, number, carrier}),
              "")
        << c.content << " is decided by the status rules already";

    InMemoryHost host;
    host.AppendRow(number);
    const std::string status =
        ClassifyWithSwitchOn(host, StatusInput{0, content, time, number, carrier});

    EXPECT_EQ(status, Gbk(c.status)) << c.content;
    std::vector<HostCall> expected;
    if (*c.status != '\0') expected.push_back(HostCall::Colour(0, c.colour, kColourDefault));
    if (c.notice != Told::kNothing) {
        expected.push_back(
            NoticeCall(c.notice, StatusRules::ArrivalNotice(carrier, number, time, content)));
    }
    EXPECT_EQ(host.Calls(), expected) << c.content;
}

INSTANTIATE_TEST_SUITE_P(
    Wordings, ExtendedPipelineTest,
    ::testing::Values(
        // Pickup points and lockers: the receiver must fetch it.
        PipelineCase{"快件已被【丰巢智能快递柜】代收，请及时取件", "待取件", kColourPickupPoint,
                     Told::kArrival},
        PipelineCase{"您的快件已放入快递柜，取件码 3-2-5031", "待取件", kColourPickupPoint, Told::kArrival},
        PipelineCase{"快件已暂存至世纪明珠园菜鸟驿站", "待取件", kColourPickupPoint, Told::kArrival},
        PipelineCase{"客户从丰巢取件成功", "已签收", kColourBlue, Told::kNothing},
        PipelineCase{"快件已由门卫代收", "已签收", kColourBlue, Told::kNothing},
        PipelineCase{"【菜鸟驿站】已揽件", "运输中", kColourPurple, Told::kNothing},
        // Attempts.
        PipelineCase{"【常熟】的王翔 正在第1次派件", "正在派件中", kColourRed, Told::kArrival},
        PipelineCase{"快递员 杨涌 正在为您派送", "正在派件中", kColourRed, Told::kArrival},
        PipelineCase{"离开 [石景山营业厅] 派送中,递送员[温]", "正在派件中", kColourRed, Told::kArrival},
        PipelineCase{"配送员开始配送，请您准备收货", "正在派件中", kColourRed, Told::kArrival},
        // Deliveries; an institution's signature is a delivery.
        PipelineCase{"签收人：北京大学收发室", "已签收", kColourBlue, Told::kNothing},
        PipelineCase{"【深圳宝安区二部】，已送达", "已签收", kColourBlue, Told::kNothing},
        PipelineCase{"货物已完成配送，感谢您选择京东配送", "已签收", kColourBlue, Told::kNothing},
        // Not delivered, and failures with 派送/派件 outrank attempts.
        PipelineCase{"快件无法签收，请联系快递员", "签收异常", kColourException, Told::kException},
        PipelineCase{"客户拒签", "拒绝签收", kColourException, Told::kException},
        PipelineCase{"派送不成功，正在安排再次派送", "签收异常", kColourException, Told::kException},
        PipelineCase{"派件时收件人电话无法联系", "签收异常", kColourException, Told::kException},
        PipelineCase{"问题件：收件地址不详", "签收异常", kColourException, Told::kException},
        // New statuses.
        PipelineCase{"合作点退件给客户", "退回", kColourException, Told::kException},
        PipelineCase{"应客户要求,快件正在转寄中", "转寄", kColourForwarded, Told::kNothing},
        PipelineCase{"包裹正在等待揽收", "待揽收", kColourAwaitingPickUp, Told::kNothing},
        PipelineCase{"海关查验", "清关中", kColourCustoms, Told::kNothing},
        PipelineCase{"清关完成", "运输中", kColourBlack, Told::kNothing},
        // Pick-ups and plain transit.
        PipelineCase{"顺丰速运 已收取快件", "运输中", kColourPurple, Told::kNothing},
        PipelineCase{"您的快件在【西安灞桥分拣中心】分拣完成", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"到杭州市【江干二部】", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"北京六和塔 已收入", "已到达最后网点", kColourRed, Told::kArrival},
        PipelineCase{"货物已分配，等待配送", "已到达最后网点", kColourRed, Told::kArrival},
        // Failures, losses and reschedules are exceptions, not attempts or arrivals.
        PipelineCase{"已与收方客户约定新派送时间 ,待派送", "签收异常", kColourException, Told::kException},
        PipelineCase{"快件在【杭州拱墅营业部】留仓，原因：收件人不在", "签收异常", kColourException, Told::kException},
        PipelineCase{"您的快件发生疑难，如有疑问请电联快递员", "签收异常", kColourException, Told::kException},
        PipelineCase{"快件丢失，正在核实处理", "签收异常", kColourException, Told::kException},
        // International mail: exchange offices and airlines are transit, held
        // by customs is customs, sent back by customs is a return.
        PipelineCase{"【上海市国际互换局】已出口直封", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"已交承运商运输", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"航空公司启运", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"飞机进港", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"送交出口海关", "清关中", kColourCustoms, Told::kNothing},
        PipelineCase{"出口海关/放行", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"寄达地海关允许进口（无需缴税）", "运输中", kColourBlack, Told::kNothing},
        PipelineCase{"海关退运", "退回", kColourException, Told::kException},
        // Stations by brand, pre-delivery and order stages.
        PipelineCase{"您的快件已存放至【兔喜生活】长兴路店，请凭取件码7-2914领取", "待取件",
                     kColourPickupPoint, Told::kArrival},
        PipelineCase{"预派送,派送人:徐刻", "正在派件中", kColourRed, Told::kArrival},
        PipelineCase{"您的订单已打印完毕", "待揽收", kColourAwaitingPickUp, Told::kNothing},
        PipelineCase{"您的快件已录单", "待揽收", kColourAwaitingPickUp, Told::kNothing},
        // Nothing holds: status empty, nothing touched.
        PipelineCase{"快件未签收", "", 0, Told::kNothing}, PipelineCase{"广东XX服务点", "", 0, Told::kNothing},
        PipelineCase{"", "", 0, Told::kNothing}));

struct CorrectionCase {
    const char* content;  // UTF-8
    const char* given;    // what the status rules give
    const char* status;   // with the switch on
    std::uint32_t colour;
    Told notice;
};

class ExtendedCorrectionTest : public ::testing::TestWithParam<CorrectionCase> {};

// The status rules' known misreads: with the switch on the row gets the
// corrected status with its one colour and at most one notice, and nothing of
// what the status rules would have done to it.
TEST_P(ExtendedCorrectionTest, SwitchOnCorrectsAKnownMisreadOfTheStatusRules) {
    const CorrectionCase& c = GetParam();
    const std::string content = Gbk(c.content);
    const std::string time = "2022-09-20 09:51:07", number = "73190553102532";
    const std::string carrier = Gbk("中通快递");
    const StatusInput input{0, content, time, number, carrier};

    InMemoryHost off;
    off.AppendRow(number);
    ASSERT_EQ(StatusRules::Apply(off, input), Gbk(c.given)) << c.content;
    EXPECT_EQ(StatusRules::Status(content), Gbk(c.given)) << c.content;

    InMemoryHost on;
    on.AppendRow(number);
    EXPECT_EQ(ClassifyWithSwitchOn(on, input), Gbk(c.status)) << c.content;
    std::vector<HostCall> expected = {HostCall::Colour(0, c.colour, kColourDefault)};
    if (c.notice != Told::kNothing) {
        expected.push_back(
            NoticeCall(c.notice, StatusRules::ArrivalNotice(carrier, number, time, content)));
    }
    EXPECT_EQ(on.Calls(), expected) << c.content;
}

INSTANTIATE_TEST_SUITE_P(
    Misreads, ExtendedCorrectionTest,
    ::testing::Values(
        // A failed delivery: 由 in 由于 read as a signer, an arrival as transit.
        CorrectionCase{"由于收件人电话无人接听，邮件暂时未投递成功，请联系投递员预约签收", "已签收",
                       "签收异常", kColourException, Told::kException},
        CorrectionCase{"签收失败，原因：收件人不在，由快递员带回网点", "已签收", "签收异常",
                       kColourException, Told::kException},
        CorrectionCase{"快件到达【天河车陂网点】，因收件人不在，暂时未投递成功", "运输中",
                       "签收异常", kColourException, Told::kException},
        CorrectionCase{"客户拒收，拒收原因：由于商品破损，拒绝签收", "已签收", "拒绝签收",
                       kColourException, Told::kException},
        // Returns.
        CorrectionCase{"快件已被【南昌青山湖区】安排退回，退回原因：收件人拒收", "运输中", "退回",
                       kColourException, Told::kException},
        CorrectionCase{"退件已妥投，寄件人已签收", "已签收", "退回", kColourException, Told::kException},
        CorrectionCase{"退货包裹已由卖家签收，等待卖家退款", "已签收", "退回", kColourException, Told::kException},
        CorrectionCase{"快件已退回/转寄", "运输中", "转寄", kColourForwarded, Told::kNothing},
        // An attempt that also names an arrival.
        CorrectionCase{"快件已经到达 【长沙岳麓区】，业务员刘小军正在第2次派件", "运输中",
                       "正在派件中", kColourRed, Told::kArrival},
        CorrectionCase{"邮件到达成都市金牛区抚琴揽投部，安排投递", "运输中", "正在派件中",
                       kColourRed, Told::kArrival},
        // Fetched from a station after an arrival scan; a platform's packing.
        CorrectionCase{"快件已到达【西溪诚园菜鸟驿站】，您已完成取件", "运输中", "已签收",
                       kColourBlue, Told::kNothing},
        CorrectionCase{"您的包裹已打包完成，等待快递员揽收", "运输中", "待揽收",
                       kColourAwaitingPickUp, Told::kNothing},
        // Failures outrank the attempts, arrivals and signatures they share
        // words with.
        CorrectionCase{"【福建省厦门市文屏分部公司】 失败签收录入 杨纲文", "正在派件中", "签收异常",
                       kColourException, Told::kException},
        CorrectionCase{"【杭州余杭公司】 快件留仓", "已到达最后网点", "签收异常", kColourException, Told::kException},
        CorrectionCase{"快件已到达【天河网点】，外包装破损", "运输中", "签收异常", kColourException, Told::kException},
        CorrectionCase{"快件到达【西湖营业点】，快件遗失", "运输中", "签收异常", kColourException, Told::kException},
        CorrectionCase{"快件由张三派送，因无人签收带回", "已签收", "签收异常", kColourException, Told::kException},
        CorrectionCase{"您的快件因客户拒收，已安排原件返回", "拒绝签收", "退回", kColourException, Told::kException},
        // Customs, stations and the last branch named next to an arrival.
        CorrectionCase{"【上海市】邮件已到达上海国际邮件互换局，海关查验中", "运输中", "清关中",
                       kColourCustoms, Told::kNothing},
        CorrectionCase{"快件已到达华伟家园东门妈妈驿站,联系电话 176****8999", "运输中", "待取件",
                       kColourPickupPoint, Told::kArrival},
        CorrectionCase{"【广州市】货物已到达【广州白云区嘉禾营业部】，待派送", "运输中",
                       "已到达最后网点", kColourRed, Told::kArrival},
        CorrectionCase{"到达目的地网点湖南长沙天心区东塘公司，快件将很快进行派送", "运输中",
                       "已到达最后目的网点", kColourRed, Told::kArrival},
        // Asked to sign is not signed: "由…签收" reads as a signer.
        CorrectionCase{"快件由派件员张三派送，签收时请当面验货", "已签收", "正在派件中", kColourRed,
                       Told::kArrival}));

// Texts the status rules decide and no correction names keep exactly what the
// status rules do to the row, colours and notices included.
TEST(ExtendedCorrectionScopeTest, OtherStatusesStayAsTheStatusRulesGiveThem) {
    const std::string time = "2022-09-20 09:51:07", number = "73190553102532";
    const std::string carrier = Gbk("中通快递");
    for (const char* text :
         {"北京大学 已签收", "【上海罗泾公司】已收入", "快件已经到达 【常熟天下淘宝四】",
          "派件不成功，拒收", "【浙江杭州转运中心】已打包", "到达派送中心【北京分拨中心】",
          "客户已签收，如需退回请联系寄件人", "【深圳转运中心】已发出，取件人：王军",
          "快件已揽收，正在发往转运中心", "快件已到达【天河网点】，已送交快递员",
          "【杭州转运中心】已发出，下一站【西湖驿站】"}) {
        const std::string content = Gbk(text);
        const StatusInput input{0, content, time, number, carrier};
        InMemoryHost off, on;
        off.AppendRow(number);
        on.AppendRow(number);
        const std::string given = StatusRules::Apply(off, input);
        ASSERT_FALSE(given.empty()) << text;
        EXPECT_EQ(ClassifyWithSwitchOn(on, input), given) << text;
        if (StatusFamilies::Of(given) != StatusFamily::Exception) {
            EXPECT_EQ(on.Calls(), off.Calls()) << text;
            continue;
        }
        // An exception keeps the status rules' colour steps, then takes the
        // 异常 colour; one exception notice instead of their arrival notices.
        std::vector<HostCall> expected;
        for (const HostCall& call : off.Calls()) {
            if (call.kind != HostCall::Kind::AppendArrivalNotice) expected.push_back(call);
        }
        expected.push_back(HostCall::Colour(0, kColourException, kColourDefault));
        expected.push_back(
            HostCall::ExceptionNotice(StatusRules::ArrivalNotice(carrier, number, time, content)));
        EXPECT_EQ(on.Calls(), expected) << text;
    }
}

// The status rules' own exceptions (签收异常 with its notice, 拒绝签收 without)
// under the extended reading: the 异常 colour and one exception notice, never
// an arrival notice. Without the switch they stay as the status rules give them.
TEST(ExtendedCorrectionScopeTest, StatusRulesExceptionsGoToTheExceptionNotices) {
    const std::string time = "2022-09-20 09:51:07", number = "73190553102532";
    const std::string carrier = Gbk("中通快递");
    for (const char* text : {"异常签收，收件人不在", "疑难件", "客户拒收"}) {
        const std::string content = Gbk(text);
        const StatusInput input{0, content, time, number, carrier};
        InMemoryHost off, on;
        off.AppendRow(number);
        on.AppendRow(number);
        const std::string given = StatusRules::Apply(off, input);
        ASSERT_EQ(StatusFamilies::Of(given), StatusFamily::Exception) << text;
        EXPECT_NE(off.ColourOf(0)->text, kColourException) << text;
        EXPECT_EQ(ClassifyWithSwitchOn(on, input), given) << text;
        EXPECT_EQ(on.ColourOf(0)->text, kColourException) << text;
        EXPECT_EQ(on.ArrivalNotices(), "") << text;
        EXPECT_EQ(on.ExceptionNotices(), StatusRules::ArrivalNotice(carrier, number, time, content))
            << text;
    }
}

struct TrapCase {
    const char* content;  // UTF-8
    const char* status;   // what the extended rules alone give
};

class ExtendedTrapTest : public ::testing::TestWithParam<TrapCase> {};

// The traps on the extended table itself, also for texts the status rules
// decide first (the switch never changes what those give).
TEST_P(ExtendedTrapTest, ExtendedTableAloneReadsTheTrapRight) {
    const TrapCase& c = GetParam();
    const ExtendedMatch match = ExtendedStatusRules::Match(Gbk(c.content));
    ASSERT_NE(match.status, nullptr) << c.content;
    EXPECT_EQ(*match.status, Gbk(c.status)) << c.content;
}

INSTANTIATE_TEST_SUITE_P(
    Traps, ExtendedTrapTest,
    ::testing::Values(TrapCase{"正在派送途中,请您准备签收", "正在派件中"},
                      TrapCase{"您的快件正在派送中，请注意签收", "正在派件中"},
                      TrapCase{"快件无法签收", "签收异常"}, TrapCase{"拒签", "拒绝签收"},
                      TrapCase{"快件未签收，正在派件", "正在派件中"},
                      TrapCase{"派件不成功，正在派件", "签收异常"},
                      TrapCase{"已签收，派送不成功", "签收异常"},
                      TrapCase{"已签收，问题件", "签收异常"}, TrapCase{"北京大学 已签收", "已签收"},
                      TrapCase{"未妥投，投递员：张三", "签收异常"},
                      // Asked to sign: the courier is on the way.
                      TrapCase{"快递员正在为您配送，请及时签收", "正在派件中"},
                      TrapCase{"派件员：李明，请您签收时当面验货", "正在派件中"},
                      TrapCase{"快递员赵兵今日派送，请保持电话畅通以便签收", "正在派件中"},
                      TrapCase{"投递员：王芳，签收前请验货", "正在派件中"},
                      TrapCase{"快件已到达【西湖站点】，等待签收", "运输中"},
                      TrapCase{"您的快件已被本人签收，派件员：张三", "已签收"},
                      // Collected is delivered; a courier's pick-up is not.
                      TrapCase{"您已在华润城菜鸟驿站完成取件", "已签收"},
                      TrapCase{"快递员已成功取件，正在送往分拣中心", "运输中"},
                      TrapCase{"已为您安排快递员上门取件", "待揽收"},
                      TrapCase{"快件已放入快递柜，请您凭取件码取出", "待取件"},
                      TrapCase{"收件人已取件，感谢使用", "已签收"},
                      // An order notice once a courier has the parcel.
                      TrapCase{"商家已发货，中通快递已揽收", "运输中"},
                      TrapCase{"您的订单已下单，等待快递员揽收", "待揽收"},
                      // A possible failure named in an instruction has not happened.
                      TrapCase{"快件正在派送中，如有破损请当面拒收", "正在派件中"},
                      TrapCase{"派件员：张三，如无人签收将放至驿站", "正在派件中"},
                      // "正在分配配送员" waits for a courier, no courier is out yet.
                      TrapCase{"您的订单在京东【北京中关村大厦站】验货完成，正在分配配送员",
                               "已到达最后网点"}));

struct SignCase {
    const char* content;  // UTF-8
    const char* status;   // with the switch on, "" when nothing holds
};

class SignRequestTest : public ::testing::TestWithParam<SignCase> {};

// A bare 签收 decides 已签收 only beside a completion marker; a request or an
// instruction to sign never does, whichever reading (status rules or extended
// rules) first sees the text.
TEST_P(SignRequestTest, SignedOnlyBesideACompletionMarker) {
    const SignCase& c = GetParam();
    const std::string content = Gbk(c.content);
    InMemoryHost host;
    host.AppendRow("1");
    EXPECT_EQ(ClassifyWithSwitchOn(host, StatusInput{0, content, "t", "1", "c"}), Gbk(c.status))
        << c.content;
}

INSTANTIATE_TEST_SUITE_P(
    Wordings, SignRequestTest,
    ::testing::Values(
        // Requests and instructions: 签收时, 请…签收, …前签收, 准备签收, 方便签收.
        SignCase{"快件由派件员张三派送，签收时请当面验货", "正在派件中"},
        SignCase{"快件由快递员配送中，请您准备签收", "正在派件中"},
        SignCase{"由派件员李四派送，请于今日18点前签收", "正在派件中"},
        SignCase{"请您签收时检查外包装", ""}, SignCase{"请于3日内前往网点签收", ""},
        SignCase{"快件准备签收", ""}, SignCase{"请在方便签收时联系快递员", ""},
        SignCase{"快件已到达【西湖站点】，方便签收时请致电", "运输中"},
        SignCase{"本快件需本人签收，请携带身份证", ""},
        // Completion markers beside 签收.
        SignCase{"快件已由本人签收", "已签收"}, SignCase{"他人代签：门卫", "已签收"},
        SignCase{"签收成功，感谢使用", "已签收"}, SignCase{"已妥投，签收人：张三", "已签收"},
        SignCase{"客户本人签收", "已签收"}, SignCase{"签收人：张三，签收时间：09:30", "已签收"},
        SignCase{"快件已被 代签 签收", "已签收"}, SignCase{"北京大学 由 收发室 签收", "已签收"}));

TEST(ExtendedStatusRulesTest, NewStatusColoursAreDistinctAndReadableOnWhite) {
    const std::vector<std::uint32_t> colours = {kColourPickupPoint, kColourReturned,
                                                kColourForwarded, kColourAwaitingPickUp,
                                                kColourCustoms, kColourException};
    std::set<std::uint32_t> seen = {kColourBlue, kColourRed, kColourBlack, kColourPurple};
    for (const std::uint32_t colour : colours) {
        EXPECT_TRUE(seen.insert(colour).second) << std::hex << colour;
        const double r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        // Relative luminance well below white's, so the text keeps its contrast.
        EXPECT_LT(0.2126 * r + 0.7152 * g + 0.0722 * b, 140.0) << std::hex << colour;
    }
}

// Traditional script reads as its simplified text does, by the status rules
// and the extended rules alike: the same status, colours and notices, and
// every notice carries the text as the service gave it.
TEST(TraditionalScriptTest, ReadsAsTheSimplifiedTextWithTheTextAsGiven) {
    const std::string time = "2022-09-20 09:51:07", number = "73190553102532";
    const std::string carrier = Gbk("黑猫宅急便");
    const std::pair<const char*, const char*> pairs[] = {
        {"貨件已簽收，簽收人：本人", "货件已签收，签收人：本人"},
        {"正在派送中，請保持電話暢通", "正在派送中，请保持电话畅通"},
        {"包裹已送達門市，請至門市取貨", "包裹已送达门市，请至门市取货"},
        {"收件人不在，派送不成功", "收件人不在，派送不成功"},
        {"已離開轉運中心，發往台北營業所", "已离开转运中心，发往台北营业所"},
    };
    for (const auto& [traditional, simplified] : pairs) {
        const std::string given = Gbk(traditional), plain = Gbk(simplified);
        InMemoryHost read, expected;
        read.AppendRow(number);
        expected.AppendRow(number);
        const std::string status =
            ClassifyWithSwitchOn(read, StatusInput{0, given, time, number, carrier});
        EXPECT_EQ(status,
                  ClassifyWithSwitchOn(expected, StatusInput{0, plain, time, number, carrier}))
            << traditional;
        EXPECT_FALSE(status.empty()) << traditional;
        std::vector<HostCall> calls = expected.Calls();
        for (HostCall& call : calls) {
            if (!call.text.empty())
                call.text = StatusRules::ArrivalNotice(carrier, number, time, given);
        }
        EXPECT_EQ(read.Calls(), calls) << traditional;
    }
}

// The grammar's events and moods with the switch on: a failed event is an
// exception of its kind, a planned one is not done, a resumed one moves
// again, cash on delivery is no station, someone at the door delivers; the
// same reading in traditional script.
TEST(ScanGrammarTest, EventsReadWithTheirMoods) {
    const std::pair<const char*, const char*> cases[] = {
        {"当日运力不足，无法揽收", "签收异常"},
        {"包裹不符合揽收条件：违禁品", "签收异常"},
        {"未順利取件，請洽客服中心", "签收异常"},
        {"快件已到达【上海中心】，海关扣件", "签收异常"},
        {"海关扣件-快件被海关没收", "签收异常"},
        {"航班延誤", "签收异常"},
        {"代收退貨", "退回"},
        {"退貨配完", "退回"},
        {"买家未取包裹，已退回物流中心", "退回"},
        {"收件人拒收，快件退回", "退回"},
        {"快件已退回/转寄", "转寄"},
        {"車輛故障，後續配送中", "运输中"},
        {"门市指定时间不配送，后续配送中", "运输中"},
        {"買家已到店取貨", "已签收"},
        {"i郵箱取件成功", "已签收"},
        {"包裹配達取件門市", "待取件"},
        {"暫置營業所(收件人要求至營業所取貨)", "待取件"},
        {"无电话、无收件人、无此人", "签收异常"},
        // Customs holding a parcel for tax is customs; released is transit.
        {"包裹已到达海关，等待补缴税款", "清关中"},
        {"海关已放行", "运输中"},
        // Forwarding before delivery, returns to the sender, order stages.
        {"轉寄 新竹營業所 配送中", "转寄"},
        {"快件已退寄件人", "退回"},
        {"已接单", "待揽收"},
        // Shops, post offices and lockers in both scripts; the buyer at the shop.
        {"包裹已到店，請於7日內至門市取貨", "待取件"},
        {"郵件已在郵局候領", "待取件"},
        {"快件已到达【香港】，买家已到店取货", "已签收"},
        {"收件人到店成功取件", "已签收"},
        {"海外签收", "已签收"},
        // A shop named as where to fetch the parcel is no fetched parcel.
        {"包裹已寄達，取貨門市：台北車站門市", "待取件"},
        {"包裹已送達指定門市，請攜帶證件取件", "待取件"},
        {"您的包裹已到達全家便利商店", "待取件"},
        {"消費者已取件", "已签收"},
        {"香港郵政：郵件已派遞", "已签收"},
        // Cash on delivery is no station.
        {"快件派送中，代收货款58元", "正在派件中"},
        {"客户要求更改收件地址", "签收异常"},
        {"请于3日内前往网点签收", ""},
        {"快件未签收", ""},
    };
    for (const auto& [text, status] : cases) {
        const std::string content = Gbk(text);
        InMemoryHost host;
        host.AppendRow("1");
        EXPECT_EQ(ClassifyWithSwitchOn(host, StatusInput{0, content, "t", "1", "c"}), Gbk(status))
            << text;
    }
}

// The word tables are data: every rule and correction line is read, and
// every list a line names is there.
TEST(ExtendedStatusTablesTest, EveryLineOfTheDataFileIsRead) {
    int rules = 0, corrections = 0;
    const std::string_view text = extended::BuiltInRulesText();
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        rules += line.starts_with("rule ");
        corrections += line.starts_with("correct ");
        start = end + 1;
    }
    EXPECT_EQ(extended::RuleTexts().size(), static_cast<std::size_t>(rules));
    EXPECT_EQ(extended::CorrectionTexts().size(), static_cast<std::size_t>(corrections));
    const auto resolved = [](const std::vector<std::string>& words) {
        for (const std::string& word : words) EXPECT_FALSE(word.starts_with("@")) << word;
    };
    for (const extended::RuleText& rule : extended::RuleTexts()) {
        EXPECT_FALSE(rule.allOf.empty());
        resolved(rule.allOf);
        resolved(rule.noneOf);
        resolved(rule.anyOf);
    }
    for (const extended::CorrectionText& correction : extended::CorrectionTexts()) {
        EXPECT_FALSE(correction.overrides.empty());
        EXPECT_FALSE(correction.anyOf.empty());
        resolved(correction.anyOf);
        resolved(correction.noneOf);
    }
}

// ---------------------------------------------------------------- corpus

struct CorpusEntry {
    std::string carrier, label, source, text;  // UTF-8
};

std::vector<CorpusEntry> LoadCorpus(const char* path) {
    std::vector<CorpusEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
             start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        EXPECT_EQ(fields.size(), 4u) << line;
        if (fields.size() == 4) entries.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return entries;
}

double Share(int part, int whole) { return 100.0 * part / whole; }

struct Tally {
    int texts = 0, emptyOff = 0, emptyOn = 0, agree = 0;
};

// The figures of one corpus: all texts, the ones in simplified script and the
// ones in traditional script, and per label (UTF-8).
struct CorpusFigures {
    Tally all, simplified, traditional;
    std::map<std::string, Tally> perLabel;
};

// A text in traditional script: converting it to simplified changes a
// character that simplified text does not use (one outside GB 2312).
bool IsTraditional(const std::string& utf8) {
    const std::string gbk = Gbk(utf8);
    const std::string simplified = text::ToSimplifiedScriptGbk(gbk);
    if (simplified.size() != gbk.size()) return true;
    for (std::size_t at = 0; at + 1 < gbk.size();) {
        const std::size_t length = text::CharLength(gbk, at);
        const auto lead = static_cast<unsigned char>(gbk[at]);
        const auto trail = static_cast<unsigned char>(gbk[at + 1]);
        const bool gb2312 = lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1;
        if (length == 2 && !gb2312 && gbk.compare(at, 2, simplified, at, 2) != 0) return true;
        at += length;
    }
    return false;
}

void PrintTally(const char* name, const Tally& t) {
    if (t.texts == 0) {
        std::printf("  %-20s %6d\n", name, 0);
        return;
    }
    std::printf("  %-20s %6d %8d %5.1f%% %8d %5.1f%% %10d %5.1f%%\n", name, t.texts, t.emptyOff,
                Share(t.emptyOff, t.texts), t.emptyOn, Share(t.emptyOn, t.texts), t.agree,
                Share(t.agree, t.texts));
}

// Reads every text of a corpus with the switch on and reports, in all and per
// label, how many the status rules leave without a status, how many stay
// empty with the switch on, and how often the status matches the label the
// text was given by reading it. Two misreads fail by name whatever the
// figures: a text of any other label read as 已签收 (the parcel would look
// delivered and "已签收的不再查询" would stop asking), and a failure, loss,
// refusal or return read as moving on (运输中, 正在派件中, at the last branch).
CorpusFigures ReadCorpus(const char* path) {
    const std::vector<CorpusEntry> corpus = LoadCorpus(path);
    EXPECT_FALSE(corpus.empty()) << "cannot read " << path;

    const TrackStatusTexts& s = TrackStatus();
    const ExtendedStatusTexts& x = ExtendedStatus();
    const std::set<std::string> known = {s.signedFor,       s.refused,        s.inTransit,
                                         s.atLastBranch,    s.atDestination,  s.outForDelivery,
                                         s.deliveryProblem, x.pickupPoint,    x.returned,
                                         x.forwarded,       x.awaitingPickUp, x.customs};
    const std::set<std::string> progress = {s.inTransit, s.outForDelivery, s.atLastBranch,
                                            s.atDestination};

    CorpusFigures figures;
    std::set<std::string> carriers;
    for (const CorpusEntry& entry : corpus) {
        const std::string label = Gbk(entry.label);
        EXPECT_TRUE(known.count(label)) << "unknown label " << entry.label;
        carriers.insert(entry.carrier);
        const std::string content = Gbk(entry.text);
        const StatusInput input{0, content, "t", "1", "c"};
        InMemoryHost offHost, onHost;
        offHost.AppendRow("1");
        onHost.AppendRow("1");
        const std::string off = StatusRules::Apply(offHost, input);
        const std::string on = ClassifyWithSwitchOn(onHost, input);
        EXPECT_FALSE(label != s.signedFor && on == s.signedFor)
            << entry.label << " read as 已签收: " << entry.text;
        EXPECT_FALSE(StatusFamilies::Of(label) == StatusFamily::Exception && progress.count(on))
            << entry.label << " read as \"" << text::GbkToUtf8(on) << "\": " << entry.text;

        Tally& script = IsTraditional(entry.text) ? figures.traditional : figures.simplified;
        for (Tally* tally : {&figures.all, &script, &figures.perLabel[entry.label]}) {
            ++tally->texts;
            tally->emptyOff += off.empty();
            tally->emptyOn += on.empty();
            tally->agree += on == label;
        }
        if (on != label) {
            std::printf("  differs: [%s] label %s, switch on \"%s\": %s\n", entry.carrier.c_str(),
                        entry.label.c_str(), text::GbkToUtf8(on).c_str(), entry.text.c_str());
        }
    }
    std::printf("%s: %d texts, %zu carriers and platforms\n", path, figures.all.texts,
                carriers.size());
    std::printf("  %-20s %6s %14s %14s %16s\n", "label", "texts", "empty (rules)", "empty (on)",
                "agreement (on)");
    for (const auto& [label, t] : figures.perLabel) {
        // Pads by display columns: each CJK character takes two.
        const std::string padded = label + std::string(20 - 2 * (label.size() / 3), ' ');
        std::printf("  %s %6d %8d %5.1f%% %8d %5.1f%% %10d %5.1f%%\n", padded.c_str(), t.texts,
                    t.emptyOff, Share(t.emptyOff, t.texts), t.emptyOn, Share(t.emptyOn, t.texts),
                    t.agree, Share(t.agree, t.texts));
    }
    PrintTally("simplified script", figures.simplified);
    PrintTally("traditional script", figures.traditional);
    PrintTally("all", figures.all);
    return figures;
}

// The corpus the rules were shaped on.
TEST(ScanCorpusTest, ReportsEmptySharesAndAgreementPerLabel) {
    const Tally all = ReadCorpus(QUILLO_SCAN_CORPUS).all;
    ASSERT_GT(all.texts, 0);
    EXPECT_LE(all.emptyOn, all.emptyOff);
    EXPECT_LE(Share(all.emptyOn, all.texts), 1.0);
    EXPECT_GE(Share(all.agree, all.texts), 97.0);
}

// Texts gathered only once the rules were settled, never used to shape them:
// how the rules do on wordings they were not written for.
TEST(ScanCorpusTest, TextsGatheredAfterTheRulesWereSettled) {
    const Tally all = ReadCorpus(QUILLO_SCAN_CORPUS_LATER).all;
    ASSERT_GT(all.texts, 0);
    EXPECT_LE(Share(all.emptyOn, all.texts), 3.0);
    EXPECT_GE(Share(all.agree, all.texts), 95.0);
}

// Status lines of Taiwan's stores, home delivery and post (traditional
// script) and the problem wordings of mainland carriers, from sources the
// corpora above did not use.
TEST(ScanCorpusTest, StatusLinesInBothScripts) {
    const CorpusFigures figures = ReadCorpus(QUILLO_SCAN_CORPUS_MORE);
    ASSERT_GT(figures.traditional.texts, 50);
    ASSERT_GT(figures.simplified.texts, 50);
    for (const Tally* t : {&figures.simplified, &figures.traditional}) {
        EXPECT_LE(Share(t->emptyOn, t->texts), 2.0);
        EXPECT_GE(Share(t->agree, t->texts), 94.0);
    }
}

// Every fourth text gathered with the ones above, kept apart: each gathering
// was scored once before the rules were shaped on the rest of it, and never
// used to shape them.
TEST(ScanCorpusTest, HeldOutStatusLines) {
    const CorpusFigures figures = ReadCorpus(QUILLO_SCAN_CORPUS_HELD_OUT);
    ASSERT_GT(figures.all.texts, 100);
    EXPECT_LE(Share(figures.all.emptyOn, figures.all.texts), 10.0);
    EXPECT_GE(Share(figures.all.agree, figures.all.texts), 80.0);
}

}  // namespace
}  // namespace quillo::engine
