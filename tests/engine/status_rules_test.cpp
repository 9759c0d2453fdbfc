#include "engine/status_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/in_memory_host.h"
#include "host_call_printer.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// The host calls a content should cause, one letter per call: B blue, K
// black, R red, P purple (each a SetRowColour with the default background),
// N one arrival notice.
std::vector<HostCall> ExpectedCalls(int row, std::string_view letters, const std::string& notice) {
    std::vector<HostCall> calls;
    for (const char letter : letters) {
        switch (letter) {
            case 'B': calls.push_back(HostCall::Colour(row, kColourBlue, kColourDefault)); break;
            case 'K': calls.push_back(HostCall::Colour(row, kColourBlack, kColourDefault)); break;
            case 'R': calls.push_back(HostCall::Colour(row, kColourRed, kColourDefault)); break;
            case 'P': calls.push_back(HostCall::Colour(row, kColourPurple, kColourDefault)); break;
            case 'N': calls.push_back(HostCall::Notice(notice)); break;
            default: ADD_FAILURE() << "bad letter " << letter;
        }
    }
    return calls;
}

struct RuleCase {
    const char* content;  // UTF-8
    const char* status;   // UTF-8, "" when no rule holds
    const char* calls;    // see ExpectedCalls
};

class StatusRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StatusRulesTest, LastMatchDecidesStatusEveryMatchColoursAndNotifies) {
    const RuleCase& c = GetParam();
    InMemoryHost host;
    host.AppendRow("first");
    const int row = host.AppendRow("YT1234567890");
    const std::string content = Gbk(c.content);
    const std::string time = "2015-02-01 15:00:30";
    const std::string number = "YT1234567890";
    const std::string carrier = Gbk("圆通速递");

    const std::string status =
        StatusRules::Apply(host, StatusInput{row, content, time, number, carrier});

    EXPECT_EQ(status, Gbk(c.status));
    const std::string notice = StatusRules::ArrivalNotice(carrier, number, time, content);
    EXPECT_EQ(host.Calls(), ExpectedCalls(row, c.calls, notice));
}

// Every rule on its own (its keywords and nothing else), the combinations
// where later rules override earlier ones, and texts that hold no rule.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusRulesTest,
    ::testing::Values(
        RuleCase{"送达成功", "已签收", "B"},                          // 1
        RuleCase{"客户拒收", "拒绝签收", "K"},                        // 2
        RuleCase{"签收扫描", "已签收", "B"},                          // 3
        RuleCase{"投递并签收", "已签收", "B"},                        // 4
        RuleCase{"已妥投", "已签收", "B"},                            // 5
        RuleCase{"公司由签收", "已签收", "BB"},                       // 6, 35
        RuleCase{"快件已签收", "已签收", "BB"},                       // 7, 20
        RuleCase{"发往上海", "运输中", "K"},                          // 8
        RuleCase{"分拨中心", "运输中", "K"},                          // 9
        RuleCase{"中转站", "运输中", "K"},                            // 10
        RuleCase{"进行到件扫描", "已到达最后网点", "RN"},             // 11
        RuleCase{"很快进行派送", "已到达最后目的网点", "RN"},         // 12
        RuleCase{"公司由派送", "正在派件中", "RN"},                   // 13
        RuleCase{"进行派件扫描", "正在派件中", "RN"},                 // 14
        RuleCase{"正在派送", "正在派件中", "RN"},                     // 15
        RuleCase{"指定派送业务员", "正在派件中", "RN"},               // 16
        RuleCase{"异常签收", "签收异常", "RN"},                       // 17
        RuleCase{"签收失败", "签收异常", "RN"},                       // 18
        RuleCase{"疑难件", "签收异常", "RN"},                         // 19
        RuleCase{"邮件收发章", "已签收", "B"},                        // 21
        RuleCase{"派件中", "正在派件中", "RN"},                       // 22
        RuleCase{"失败签收", "正在派件中", "RN"},                     // 22
        RuleCase{"公司留仓", "已到达最后网点", "RN"},                 // 23
        RuleCase{"分部已收入", "已到达最后网点", "RN"},               // 24
        RuleCase{"公司已收入", "已到达最后网点", "RN"},               // 25
        RuleCase{"已揽收", "运输中", "P"},                            // 26
        RuleCase{"转运中心已收入", "运输中", "K"},                    // 27
        RuleCase{"已发出", "运输中", "K"},                            // 27
        RuleCase{"已拆包", "运输中", "K"},                            // 27
        RuleCase{"已打包", "运输中", "K"},                            // 27
        RuleCase{"运输途中", "运输中", "K"},                          // 27
        RuleCase{"签收网点", "已签收", "B"},                          // 28
        RuleCase{"拍照签收", "已签收", "B"},                          // 29
        RuleCase{"正在派件", "正在派件中", "RN"},                     // 30
        RuleCase{"到达中转", "运输中", "KK"},                         // 31, 33
        RuleCase{"已发车", "运输中", "K"},                            // 32
        RuleCase{"到达", "运输中", "K"},                              // 33
        RuleCase{"退回", "运输中", "K"},                              // 34
        RuleCase{"由本人签收", "已签收", "B"},                        // 35
        // Overrides: the last match wins, every notice rule notifies.
        RuleCase{"快件到达【上海中转站】正在派件", "运输中", "KRNKK"},   // 10, 30, 31, 33
        RuleCase{"【苏州公司】由张三派送，待签收", "已签收", "BRNB"},    // 6, 13, 35
        RuleCase{"快件已从【华东分拨中心】已发出", "运输中", "KK"},      // 9, 27
        RuleCase{"【广州公司】的收件员已收件", "运输中", "P"},           // 26
        RuleCase{"收件人拒收，由快递员退回", "运输中", "KK"},            // 2, 34
        RuleCase{"进行派件扫描，正在派件中", "正在派件中", "RNRNRN"},    // 14, 22, 30
        RuleCase{"【深圳公司】已收入，留仓待派", "已到达最后网点", "RNRN"},  // 23, 25
        // Tests with several checks that only partly hold.
        RuleCase{"公司由", "", ""}, RuleCase{"转运中心", "", ""}, RuleCase{"分部", "", ""},
        RuleCase{"快件信息已录入系统", "", ""}, RuleCase{"", "", ""},
        // "坝上" is B0 D3 C9 CF in GBK: the bytes of "由" (D3 C9) straddle
        // the two characters, so rule 35 must not hold.
        RuleCase{"坝上签收", "", ""}));

TEST(StatusRulesBoundaryTest, KeywordBytesAcrossTwoCharactersAreNotAMatch) {
    const std::string content = Gbk("坝上签收");
    ASSERT_EQ(content.find(Gbk("由")), 1u);  // present as bytes, off the character boundary
    InMemoryHost host;
    host.AppendRow("1");
    EXPECT_EQ(StatusRules::Apply(host, StatusInput{0, content, "t", "1", "c"}), "");
    EXPECT_TRUE(host.Calls().empty());
}

TEST(StatusRulesNoticeTest, NoticeLayoutIsExact) {
    const std::string notice = StatusRules::ArrivalNotice(
        Gbk("韵达快运"), "1901234567890", "2015-02-01 15:00:30", Gbk("正在派件"));
    EXPECT_EQ(notice, Gbk("快递名称：韵达快运 快递单号：1901234567890\r\n"
                          "2015-02-01 15:00:30 正在派件\r\n"));
}

}  // namespace
}  // namespace quillo::engine
