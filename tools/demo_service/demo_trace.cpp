#include "demo_trace.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <nlohmann/json.hpp>

namespace quillo::demo {
namespace {

// splitmix64: a small generator whose output depends only on the seed.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string Phone(Draw& draw) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "1%02d%08d", 30 + draw.Below(60), draw.Below(100000000));
    return digits;
}

std::string Fill(std::string text, Draw& draw) {
    const auto& branches = DemoBranches();
    const auto& couriers = DemoCouriers();
    ReplaceAll(text, "{branch}", branches[draw.Below(static_cast<int>(branches.size()))]);
    ReplaceAll(text, "{branch2}", branches[draw.Below(static_cast<int>(branches.size()))]);
    ReplaceAll(text, "{courier}", couriers[draw.Below(static_cast<int>(couriers.size()))]);
    ReplaceAll(text, "{phone}", Phone(draw));
    return text;
}

// Scans on the way, before the latest one, earliest first.
const std::vector<std::string>& JourneyTemplates() {
    static const std::vector<std::string> templates = {
        "【{branch}公司】的收件员【{courier}】已收件",
        "快件在【{branch}分拨中心】进行装车扫描，即将发往：【{branch2}】",
        "快件到达【{branch2}转运中心】，上一站是【{branch}】",
        "快件从【{branch2}转运中心】已发出，运输途中",
        "【{branch2}分拨中心】已发车",
    };
    return templates;
}

std::string FormatTime(long long seconds) {
    // Seconds since 2015-01-01 00:00:00; the demo stays inside 2015.
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long long days = seconds / 86400;
    const long long rest = seconds % 86400;
    int month = 0;
    while (month < 11 && days >= kDays[month]) days -= kDays[month++];
    char text[64];
    std::snprintf(text, sizeof text, "2015-%02d-%02d %02d:%02d:%02d", month + 1,
                  static_cast<int>(days + 1), static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}

}  // namespace

std::uint64_t StableHash(std::string_view bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    return Draw(hash).Next();
}

const std::vector<DemoScenario>& DemoScenarios() {
    static const std::vector<DemoScenario> scenarios = {
        {"【{branch}公司】的派件员【{courier}】已签收，签收人是：本人签收", "已签收", 0xFF0000},
        {"快件已由【{branch}公司】签收，签收人：门卫，感谢使用", "已签收", 0xFF0000},
        {"邮件已妥投，投递员：{courier}", "已签收", 0xFF0000},
        {"客户拒收，原因：不需要了，联系电话：{phone}", "拒绝签收", 0x000000},
        {"快件在【{branch}分拨中心】进行装车扫描，即将发往：【{branch2}】", "运输中", 0x000000},
        {"快件从【{branch}转运中心】已发出，运输途中", "运输中", 0x000000},
        {"快件退回中，原因：超出派送范围", "运输中", 0x000000},
        {"【{branch}公司】的收件员【{courier}】已收件", "运输中", 0xFF0090},
        {"快件已揽收", "运输中", 0xFF0090},
        {"【{branch}公司】进行到件扫描，扫描员是【{courier}】", "已到达最后网点", 0x0000FF},
        {"【{branch}分部】已收入", "已到达最后网点", 0x0000FF},
        {"【{branch}公司】留仓件，原因：客户要求改日再送", "已到达最后网点", 0x0000FF},
        {"您的快件在【{branch}】营业点，很快进行派送，请保持电话畅通", "已到达最后目的网点",
         0x0000FF},
        {"【{branch}公司】的派件员【{courier}】正在派件，电话：{phone}", "正在派件中", 0x0000FF},
        {"【{branch}公司】进行派件扫描；派送业务员：{courier}；联系电话：{phone}", "正在派件中",
         0x0000FF},
        {"快件签收失败，原因：地址不详，{courier}将再次联系", "签收异常", 0x0000FF},
        {"疑难件：收件人电话无法接通，快件暂存【{branch}】网点", "签收异常", 0x0000FF},
        {"快件信息已录入系统，等待揽件", "", std::nullopt},
    };
    return scenarios;
}

const std::vector<std::string>& DemoBranches() {
    static const std::vector<std::string> branches = {
        "上海市浦东新区", "北京市朝阳区", "广州市天河区", "杭州市西湖区",
        "成都市武侯区",   "武汉市洪山区", "苏州市工业园区", "南京市鼓楼区",
    };
    return branches;
}

const std::vector<std::string>& DemoCouriers() {
    static const std::vector<std::string> couriers = {"张伟", "王芳", "李娜", "刘洋", "陈静",
                                                      "杨帆"};
    return couriers;
}

const std::vector<std::string>& DemoCarrierCodes() {
    static const std::vector<std::string> codes = {
        "yuantong", "shentong", "zhongtong", "yunda",   "shunfeng", "ems",
        "tiantian", "guotong",  "zjs",       "jingdong", "yousu",   "quanfeng",
        "rufengda", "huitong",  "kuaijie",   "快捷",     "debang",
    };
    return codes;
}

DemoTrace SyntheticTrace(std::string_view number) {
    Draw draw(StableHash(number));
    DemoTrace trace;
    trace.known = draw.Below(20) != 0;
    trace.resultCodeAsNumber = draw.Below(2) == 0;
    if (!trace.known) return trace;

    const auto& codes = DemoCarrierCodes();
    trace.carrierCode = codes[draw.Below(static_cast<int>(codes.size()))];
    const int count = draw.Below(11);
    if (count == 0) return trace;
    trace.scenario = draw.Below(static_cast<int>(DemoScenarios().size()));

    // Earliest first, then turned round: the service lists the latest first.
    long long when = 4LL * 86400 + draw.Below(200 * 86400);
    const auto& journey = JourneyTemplates();
    std::vector<DemoTraceRecord> records;
    for (int i = 0; i < count; ++i) {
        when += 1800 + draw.Below(14 * 3600);
        std::string content;
        if (i == count - 1) {
            content = Fill(DemoScenarios()[trace.scenario].contentTemplate, draw);
        } else {
            const std::size_t step = i == 0 ? 0 : 1 + (i - 1) % (journey.size() - 1);
            content = Fill(journey[step], draw);
        }
        records.push_back({FormatTime(when), std::move(content)});
    }
    // One number in six carries a character GBK cannot hold.
    if (draw.Below(6) == 0) records[draw.Below(count)].content += " 📦";
    trace.records.assign(records.rbegin(), records.rend());
    return trace;
}

std::string AnswerBody(std::string_view number, const DemoTrace& trace) {
    nlohmann::ordered_json answer;
    if (!trace.known) {
        answer["result_code"] = trace.resultCodeAsNumber ? nlohmann::ordered_json(1)
                                                         : nlohmann::ordered_json("1");
        answer["message"] = "没有查询到此运单的信息";
        return answer.dump();
    }
    answer["result_code"] =
        trace.resultCodeAsNumber ? nlohmann::ordered_json(0) : nlohmann::ordered_json("0");
    answer["message"] = "查询成功";
    answer["order"] = {{"bill_code", std::string(number)}, {"carrier_code", trace.carrierCode}};
    nlohmann::ordered_json traces = nlohmann::ordered_json::array();
    for (const DemoTraceRecord& record : trace.records) {
        traces.push_back({{"time", record.time}, {"content", record.content}});
    }
    answer["gtex_traces"] = std::move(traces);
    // Numbers may hold bytes that are not UTF-8; keep them visible instead of failing.
    return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const std::vector<DemoScenario>& ExtendedDemoScenarios() {
    static const std::vector<DemoScenario> scenarios = {
        {"快件已被【{branch}丰巢智能快递柜】代收，请及时取件", "待取件", 0x0066CC},
        {"快件已暂存至{branch}菜鸟驿站，取件码 3-2-5031", "待取件", 0x0066CC},
        {"【{branch}】 的{courier}（{phone}） 正在第1次派件, 请保持电话畅通", "正在派件中",
         0x0000FF},
        {"快递员 {courier}（{phone}） 正在为您派送", "正在派件中", 0x0000FF},
        // The 异常 family: its own colour under the extended reading.
        {"派件不成功，收件人电话无法联系，{courier}将再次派送", "签收异常", 0x8C00B0},
        {"签收人：{branch}收发室", "已签收", 0xFF0000},
        {"客户拒签，拒签原因：不需要了", "拒绝签收", 0x8C00B0},
        {"合作点退件给客户", "退回", 0x8C00B0},
        {"应客户要求，快件正在转寄中", "转寄", 0x808000},
        {"包裹正在等待揽收", "待揽收", 0x707070},
        {"海关查验", "清关中", 0x006400},
        {"快件在【{branch}分拣中心】分拣完成", "运输中", 0x000000},
        {"已与收方客户约定新派送时间 ,待派送", "签收异常", 0x8C00B0},
        {"【{branch}国际互换局】已出口直封", "运输中", 0x000000},
        {"预派送,派送人:{courier},电话:{phone}", "正在派件中", 0x0000FF},
        {"您的订单已打印完毕", "待揽收", 0x707070},
    };
    return scenarios;
}

bool IsExtendedDemoNumber(std::string_view number) {
    if (number.size() < 3 || number.substr(0, 2) != "KZ") return false;
    for (const char c : number.substr(2)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

DemoTrace ExtendedTrace(std::string_view number) {
    Draw draw(StableHash(number));
    DemoTrace trace;
    trace.resultCodeAsNumber = draw.Below(2) == 0;
    const auto& codes = DemoCarrierCodes();
    trace.carrierCode = codes[draw.Below(static_cast<int>(codes.size()) - 1)];  // a known carrier
    const auto& scenarios = ExtendedDemoScenarios();
    trace.scenario = draw.Below(static_cast<int>(scenarios.size()));

    long long when = 4LL * 86400 + draw.Below(200 * 86400);
    const auto& journey = JourneyTemplates();
    std::vector<DemoTraceRecord> records;
    for (std::size_t i = 0; i < 3; ++i) {
        when += 1800 + draw.Below(14 * 3600);
        records.push_back({FormatTime(when), Fill(journey[i], draw)});
    }
    when += 1800 + draw.Below(14 * 3600);
    records.push_back({FormatTime(when), Fill(scenarios[trace.scenario].contentTemplate, draw)});
    trace.records.assign(records.rbegin(), records.rend());
    return trace;
}

std::vector<std::string> ExtendedDemoNumbers() {
    const std::size_t count = ExtendedDemoScenarios().size();
    std::vector<std::string> numbers(count);
    std::size_t found = 0;
    for (unsigned long long candidate = 100001; found < count; ++candidate) {
        const std::string number = "KZ" + std::to_string(candidate);
        const std::size_t scenario = static_cast<std::size_t>(ExtendedTrace(number).scenario);
        if (numbers[scenario].empty()) {
            numbers[scenario] = number;
            ++found;
        }
    }
    return numbers;
}

std::vector<std::string> DemoNumbers() {
    // One number for each status and colour a scenario can give, each with
    // at least two records, then one unknown number.
    std::set<std::pair<std::string, std::uint32_t>> wanted;
    for (const DemoScenario& scenario : DemoScenarios()) {
        wanted.insert({scenario.status, scenario.colour.value_or(0xFFFFFFFF)});
    }
    std::vector<std::string> numbers;
    std::string unknown;
    for (unsigned long long candidate = 1000000000001ULL; !wanted.empty() || unknown.empty();
         candidate += 7919) {
        const std::string number = std::to_string(candidate);
        const DemoTrace trace = SyntheticTrace(number);
        if (!trace.known) {
            if (unknown.empty()) unknown = number;
            continue;
        }
        if (trace.records.size() < 2) continue;
        const DemoScenario& scenario = DemoScenarios()[trace.scenario];
        if (wanted.erase({scenario.status, scenario.colour.value_or(0xFFFFFFFF)}) > 0) {
            numbers.push_back(number);
        }
    }
    numbers.push_back(unknown);
    return numbers;
}

}  // namespace quillo::demo
