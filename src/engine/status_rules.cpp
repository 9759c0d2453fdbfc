#include "engine/status_rules.h"

#include <vector>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// A rule's test: it holds when any of the alternatives holds, and an
// alternative holds when the text contains every one of its keywords.
using Alternative = std::vector<std::string>;

struct StatusRule {
    std::vector<Alternative> test;
    std::string status;
    std::uint32_t colour;
    bool notice;
};

Alternative Words(std::initializer_list<const char*> keywords) {
    Alternative alternative;
    for (const char* keyword : keywords) alternative.push_back(Gbk(keyword));
    return alternative;
}

// A test of one alternative: every keyword.
std::vector<Alternative> All(std::initializer_list<const char*> keywords) {
    return {Words(keywords)};
}

std::vector<Alternative> Any(std::initializer_list<Alternative> alternatives) {
    return alternatives;
}

const std::vector<StatusRule>& Rules() {
    static const std::vector<StatusRule> rules = [] {
        const TrackStatusTexts& s = TrackStatus();
        return std::vector<StatusRule>{
            {All({"送达成功"}), s.signedFor, kColourBlue, false},                     // 1
            {All({"拒收"}), s.refused, kColourBlack, false},                          // 2
            {All({"签收扫描"}), s.signedFor, kColourBlue, false},                     // 3
            {All({"投递并签收"}), s.signedFor, kColourBlue, false},                   // 4
            {All({"已妥投"}), s.signedFor, kColourBlue, false},                       // 5
            {All({"公司", "由", "签收"}), s.signedFor, kColourBlue, false},           // 6
            {All({"已签收"}), s.signedFor, kColourBlue, false},                       // 7
            {All({"发往"}), s.inTransit, kColourBlack, false},                        // 8
            {All({"分拨中心"}), s.inTransit, kColourBlack, false},                    // 9
            {All({"中转站"}), s.inTransit, kColourBlack, false},                      // 10
            {All({"进行到件扫描"}), s.atLastBranch, kColourRed, true},                // 11
            {All({"很快进行派送"}), s.atDestination, kColourRed, true},               // 12
            {All({"公司", "由", "派送"}), s.outForDelivery, kColourRed, true},        // 13
            {All({"进行派件扫描"}), s.outForDelivery, kColourRed, true},              // 14
            {All({"正在派送"}), s.outForDelivery, kColourRed, true},                  // 15
            {All({"指定派送业务员"}), s.outForDelivery, kColourRed, true},            // 16
            {All({"异常签收"}), s.deliveryProblem, kColourRed, true},                 // 17
            {All({"签收失败"}), s.deliveryProblem, kColourRed, true},                 // 18
            {All({"疑难件"}), s.deliveryProblem, kColourRed, true},                   // 19
            {All({"已签收"}), s.signedFor, kColourBlue, false},                       // 20
            {All({"邮件收发章"}), s.signedFor, kColourBlue, false},                   // 21
            {Any({Words({"派件中"}), Words({"失败签收"})}), s.outForDelivery, kColourRed, true},  // 22
            {All({"公司", "留仓"}), s.atLastBranch, kColourRed, true},                // 23
            {All({"分部", "已收入"}), s.atLastBranch, kColourRed, true},              // 24
            {All({"公司", "已收入"}), s.atLastBranch, kColourRed, true},              // 25
            {Any({Words({"公司", "已收件"}), Words({"已揽收"})}), s.inTransit, kColourPurple,
             false},  // 26
            {Any({Words({"转运中心", "已收入"}), Words({"已发出"}), Words({"已拆包"}),
                  Words({"已打包"}), Words({"运输途中"})}),
             s.inTransit, kColourBlack, false},  // 27
            {All({"签收网点"}), s.signedFor, kColourBlue, false},                     // 28
            {All({"拍照签收"}), s.signedFor, kColourBlue, false},                     // 29
            {All({"正在派件"}), s.outForDelivery, kColourRed, true},                  // 30
            {All({"到达", "中转"}), s.inTransit, kColourBlack, false},                // 31
            {All({"已发车"}), s.inTransit, kColourBlack, false},                      // 32
            {All({"到达"}), s.inTransit, kColourBlack, false},                        // 33
            {All({"退回"}), s.inTransit, kColourBlack, false},                        // 34
            {All({"由", "签收"}), s.signedFor, kColourBlue, false},                   // 35
        };
    }();
    return rules;
}

// Checks stop as soon as the result is settled: the first keyword missing
// from an alternative, the first alternative that holds.
bool Holds(const StatusRule& rule, std::string_view content) {
    for (const Alternative& alternative : rule.test) {
        bool all = true;
        for (const std::string& keyword : alternative) {
            if (!text::Contains(content, keyword)) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

}  // namespace

std::string StatusRules::ArrivalNotice(std::string_view carrierName, std::string_view waybillNumber,
                                       std::string_view latestTime,
                                       std::string_view latestContent) {
    static const std::string kCarrierLabel = Gbk("快递名称：");
    static const std::string kNumberLabel = Gbk(" 快递单号：");
    std::string notice;
    notice.reserve(kCarrierLabel.size() + carrierName.size() + kNumberLabel.size() +
                   waybillNumber.size() + latestTime.size() + latestContent.size() + 5);
    notice += kCarrierLabel;
    notice += carrierName;
    notice += kNumberLabel;
    notice += waybillNumber;
    notice += "\r\n";
    notice += latestTime;
    notice += ' ';
    notice += latestContent;
    notice += "\r\n";
    return notice;
}

const std::string& StatusRules::Status(std::string_view content) {
    static const std::string kNone;
    const std::vector<StatusRule>& rules = Rules();
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if (Holds(*rule, content)) return rule->status;
    }
    return kNone;
}

std::string StatusRules::Apply(QueryHost& host, const StatusInput& input) {
    const std::vector<StatusRule>& rules = Rules();
    std::string status;
    std::string notice;  // built on the first notice rule that holds
    for (const StatusRule& rule : rules) {
        if (!Holds(rule, input.latestContent)) continue;
        status = rule.status;
        host.SetRowColour(input.rowIndex, rule.colour, kColourDefault);
        if (rule.notice) {
            if (notice.empty()) {
                notice = ArrivalNotice(input.carrierName, input.waybillNumber, input.latestTime,
                                       input.latestContent);
            }
            host.AppendArrivalNotice(notice);
        }
    }
    return status;
}

}  // namespace quillo::engine
