#include "engine/extended_status_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/in_memory_host.h"
#include "engine/status_rules.h"
#include "engine/waybill_columns.h"
#include "host_call_printer.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// What the worker runs with the switch on.
std::string ClassifyWithSwitchOn(QueryHost& host, const StatusInput& input) {
    return ExtendedStatusRules::ApplyWithStatusRules(host, input);
}

struct PipelineCase {
    const char* content;   // UTF-8
    const char* status;    // UTF-8, "" when nothing holds
    std::uint32_t colour;  // the one SetRowColour; ignored when status is ""
    bool notice;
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
    if (c.notice) {
        expected.push_back(
            HostCall::Notice(StatusRules::ArrivalNotice(carrier, number, time, content)));
    }
    EXPECT_EQ(host.Calls(), expected) << c.content;
}

INSTANTIATE_TEST_SUITE_P(
    Wordings, ExtendedPipelineTest,
    ::testing::Values(
        // Pickup points and lockers: the receiver must fetch it.
        PipelineCase{"快件已被【丰巢智能快递柜】代收，请及时取件", "待取件", kColourPickupPoint,
                     true},
        PipelineCase{"您的快件已放入快递柜，取件码 3-2-5031", "待取件", kColourPickupPoint, true},
        PipelineCase{"快件已暂存至世纪明珠园菜鸟驿站", "待取件", kColourPickupPoint, true},
        PipelineCase{"客户从丰巢取件成功", "已签收", kColourBlue, false},
        PipelineCase{"快件已由门卫代收", "已签收", kColourBlue, false},
        PipelineCase{"【菜鸟驿站】已揽件", "运输中", kColourPurple, false},
        // Attempts.
        PipelineCase{"【常熟】的王翔 正在第1次派件", "正在派件中", kColourRed, true},
        PipelineCase{"快递员 杨涌 正在为您派送", "正在派件中", kColourRed, true},
        PipelineCase{"离开 [石景山营业厅] 派送中,递送员[温]", "正在派件中", kColourRed, true},
        PipelineCase{"配送员开始配送，请您准备收货", "正在派件中", kColourRed, true},
        // Deliveries; an institution's signature is a delivery.
        PipelineCase{"签收人：北京大学收发室", "已签收", kColourBlue, false},
        PipelineCase{"【深圳宝安区二部】，已送达", "已签收", kColourBlue, false},
        PipelineCase{"货物已完成配送，感谢您选择京东配送", "已签收", kColourBlue, false},
        // Not delivered, and failures with 派送/派件 outrank attempts.
        PipelineCase{"快件无法签收，请联系快递员", "签收异常", kColourRed, true},
        PipelineCase{"客户拒签", "拒绝签收", kColourBlack, false},
        PipelineCase{"派送不成功，正在安排再次派送", "签收异常", kColourRed, true},
        PipelineCase{"派件时收件人电话无法联系", "签收异常", kColourRed, true},
        PipelineCase{"问题件：收件地址不详", "签收异常", kColourRed, true},
        // New statuses.
        PipelineCase{"合作点退件给客户", "退回", kColourReturned, false},
        PipelineCase{"应客户要求,快件正在转寄中", "转寄", kColourForwarded, false},
        PipelineCase{"包裹正在等待揽收", "待揽收", kColourAwaitingPickUp, false},
        PipelineCase{"海关查验", "清关中", kColourCustoms, false},
        PipelineCase{"清关完成", "运输中", kColourBlack, false},
        // Pick-ups and plain transit.
        PipelineCase{"顺丰速运 已收取快件", "运输中", kColourPurple, false},
        PipelineCase{"您的快件在【西安灞桥分拣中心】分拣完成", "运输中", kColourBlack, false},
        PipelineCase{"到杭州市【江干二部】", "运输中", kColourBlack, false},
        PipelineCase{"北京六和塔 已收入", "已到达最后网点", kColourRed, true},
        PipelineCase{"货物已分配，等待配送", "已到达最后网点", kColourRed, true},
        // Nothing holds: status empty, nothing touched.
        PipelineCase{"快件未签收", "", 0, false}, PipelineCase{"广东XX服务点", "", 0, false},
        PipelineCase{"", "", 0, false}));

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
                      TrapCase{"快件已出仓，等待签收", "待揽收"},
                      TrapCase{"您的快件已被本人签收，派件员：张三", "已签收"},
                      // Collected is delivered; a courier's pick-up is not.
                      TrapCase{"您已在华润城菜鸟驿站完成取件", "已签收"},
                      TrapCase{"快递员已成功取件，正在送往分拣中心", "运输中"},
                      TrapCase{"已为您安排快递员上门取件", "待揽收"}));

TEST(ExtendedStatusRulesTest, NewStatusColoursAreDistinctAndReadableOnWhite) {
    const std::vector<std::uint32_t> colours = {kColourPickupPoint, kColourReturned,
                                                kColourForwarded, kColourAwaitingPickUp,
                                                kColourCustoms};
    std::set<std::uint32_t> seen = {kColourBlue, kColourRed, kColourBlack, kColourPurple};
    for (const std::uint32_t colour : colours) {
        EXPECT_TRUE(seen.insert(colour).second) << std::hex << colour;
        const double r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        // Relative luminance well below white's, so the text keeps its contrast.
        EXPECT_LT(0.2126 * r + 0.7152 * g + 0.0722 * b, 140.0) << std::hex << colour;
    }
}

// ---------------------------------------------------------------- corpus

struct CorpusEntry {
    std::string carrier, label, source, text;  // UTF-8
};

std::vector<CorpusEntry> LoadCorpus() {
    std::vector<CorpusEntry> entries;
    std::ifstream in(QUILLO_SCAN_CORPUS);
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

// Real scan texts from public material: how many the status rules leave
// without a status, how many stay empty with the switch on, and how often the
// status with the switch on matches the label the text was given by reading it.
TEST(ScanCorpusTest, ReportsEmptySharesAndAgreementWithLabels) {
    const std::vector<CorpusEntry> corpus = LoadCorpus();
    ASSERT_FALSE(corpus.empty()) << "cannot read " << QUILLO_SCAN_CORPUS;

    const TrackStatusTexts& s = TrackStatus();
    const ExtendedStatusTexts& x = ExtendedStatus();
    const std::set<std::string> known = {s.signedFor,       s.refused,        s.inTransit,
                                         s.atLastBranch,    s.atDestination,  s.outForDelivery,
                                         s.deliveryProblem, x.pickupPoint,    x.returned,
                                         x.forwarded,       x.awaitingPickUp, x.customs};

    int emptyOff = 0, emptyOn = 0, agree = 0;
    std::set<std::string> carriers;
    for (const CorpusEntry& entry : corpus) {
        EXPECT_TRUE(known.count(Gbk(entry.label))) << "unknown label " << entry.label;
        carriers.insert(entry.carrier);
        const std::string content = Gbk(entry.text);
        InMemoryHost host;
        host.AppendRow("1");
        const StatusInput input{0, content, "t", "1", "c"};
        const std::string off = StatusRules::Apply(host, input);
        InMemoryHost onHost;
        onHost.AppendRow("1");
        const std::string on = ClassifyWithSwitchOn(onHost, input);
        emptyOff += off.empty();
        emptyOn += on.empty();
        if (on == Gbk(entry.label)) {
            ++agree;
        } else {
            std::printf("  differs: [%s] label %s, switch on \"%s\": %s\n", entry.carrier.c_str(),
                        entry.label.c_str(), text::GbkToUtf8(on).c_str(), entry.text.c_str());
        }
    }
    const double n = static_cast<double>(corpus.size());
    std::printf("scan corpus: %zu texts, %zu carriers\n", corpus.size(), carriers.size());
    std::printf("  empty with the status rules:  %d (%.1f %%)\n", emptyOff, 100.0 * emptyOff / n);
    std::printf("  empty with the switch on:     %d (%.1f %%)\n", emptyOn, 100.0 * emptyOn / n);
    std::printf("  agreement with labels:        %d (%.1f %%)\n", agree, 100.0 * agree / n);

    // Loose floors only: the figures above are the measure.
    EXPECT_LE(emptyOn, emptyOff);
    EXPECT_LT(emptyOn / n, 0.10);
    EXPECT_GT(agree / n, 0.90);
}

}  // namespace
}  // namespace quillo::engine
