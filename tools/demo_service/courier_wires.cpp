#include "courier_wires.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "demo_trace.h"
#include "engine/request_signing.h"

namespace quillo::demo {
namespace {

using Json = nlohmann::ordered_json;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Carrier {
    const char* k100;
    const char* kdn;
    const char* name;
};

const std::vector<Carrier>& Carriers() {
    static const std::vector<Carrier> carriers = {
        {"zhongtong", "ZTO", "中通快递"}, {"yuantong", "YTO", "圆通速递"},
        {"yunda", "YD", "韵达快递"},      {"shentong", "STO", "申通快递"},
        {"jtexpress", "JTSD", "极兔速递"}, {"jd", "JD", "京东快递"},
        {"ems", "EMS", "EMS"},            {"debangkuaidi", "DBL", "德邦快递"},
    };
    return carriers;
}

// The carrier a number belongs to; null for the ones no recognition finds.
const Carrier* CarrierOf(std::string_view number) {
    static const Carrier sf{"shunfeng", "SF", "顺丰速运"};
    if (number.rfind("UNK", 0) == 0) return nullptr;
    if (number.rfind("SF", 0) == 0) return &sf;
    if (number.rfind("YT", 0) == 0) return &Carriers()[1];
    if (number.rfind("JT", 0) == 0) return &Carriers()[4];
    return &Carriers()[StableHash(number) % Carriers().size()];
}

// The state a number is answered with at `kind` (0 快递100, 1 快递鸟).
int StateOf(std::string_view number, const std::vector<int>& states) {
    if (number.size() >= 6 && number.rfind("QL", 0) == 0) {
        int code = 0;
        bool digits = true;
        for (std::size_t i = 2; i < 6; ++i) {
            if (number[i] < '0' || number[i] > '9') digits = false;
            code = code * 10 + (number[i] - '0');
        }
        if (digits) return code;
    }
    return states[(StableHash(number) >> 8) % states.size()];
}

// The latest scan's text for a state, roughly what a carrier would write.
std::string LatestText(bool kuaidi100, int state) {
    const int basic = kuaidi100 ? (state >= 1000 ? 0 : state >= 100 ? state / 100 : state)
                                : (state >= 100 ? state / 100 : state);
    if (kuaidi100) {
        switch (basic) {
            case 1: return "【深圳市】快件已被揽收";
            case 2: return "【北京市】快件异常，请联系网点";
            case 3: return "【北京市】快件已签收，签收人：本人";
            case 4: return "【北京市】收件人拒签，快件退回";
            case 5: return state == 501 ? "【北京市】快件已放入驿站，请凭取件码领取"
                                        : "【北京市】快递员正在为您派件";
            case 6: return "【北京市】快件退回寄件人";
            case 7: return "【北京市】快件转投至新地址";
            case 8:
            case 10:
            case 11:
            case 12:
            case 13: return "【上海市】快件清关处理中";
            default: return "【杭州市】快件离开杭州中转中心，发往北京";
        }
    }
    switch (basic) {
        case 1: return state == 10 ? "【深圳市】已下单，等待揽收" : "【深圳市】快件已被揽收";
        case 2: return state == 202   ? "【北京市】快递员正在为您派件"
                       : state == 211 ? "【北京市】快件已放入快递柜"
                                      : "【杭州市】快件离开杭州中转中心，发往北京";
        case 3: return "【北京市】快件已签收，签收人：本人";
        case 4: return "【北京市】快件异常，请联系网点";
        case 5: return "【北京市】快件转寄至新地址";
        case 6: return "【上海市】快件清关处理中";
        default: return "【杭州市】快件运输中";
    }
}

// Three traces, oldest first.
std::vector<DemoTraceRecord> TracesFor(std::string_view number, bool kuaidi100, int state) {
    const unsigned day = 1 + static_cast<unsigned>(StableHash(number) % 20);
    char d1[32], d2[32], d3[32];
    std::snprintf(d1, sizeof d1, "2026-11-%02u 18:20:11", day);
    std::snprintf(d2, sizeof d2, "2026-11-%02u 02:15:40", day + 1);
    std::snprintf(d3, sizeof d3, "2026-11-%02u 09:31:02", day + 2);
    return {{d1, "【深圳市】快件已被揽收"},
            {d2, "【杭州市】快件到达杭州中转中心"},
            {d3, LatestText(kuaidi100, state)}};
}

std::string K100Error(const char* code, const char* message) {
    Json error = {{"result", false}, {"returnCode", code}, {"message", message}};
    return error.dump();
}

std::string KdnFailure(const std::string& id, const char* reason, int code = 0) {
    Json failure = {{"EBusinessID", id}, {"Success", false}, {"Reason", reason}};
    if (code != 0) failure["Code"] = code;
    return failure.dump();
}

}  // namespace

std::map<std::string, std::string> DecodeForm(std::string_view body) {
    std::map<std::string, std::string> form;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
            form[FormDecode(pair.substr(0, eq))] = FormDecode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return form;
}

std::vector<std::string> CourierDemoNumbers(bool kdniao) {
    std::vector<std::string> numbers;
    const std::vector<int>& states =
        kdniao ? CourierWires::KdniaoStates() : CourierWires::Kuaidi100States();
    for (const int state : states) {
        char number[32];
        std::snprintf(number, sizeof number, "QL%04d%06d", state, 100000 + state);
        numbers.push_back(number);
    }
    numbers.push_back("SF1400000001");
    numbers.push_back("NONE00000001");
    numbers.push_back("UNK000000001");
    return numbers;
}

const std::vector<int>& CourierWires::Kuaidi100States() {
    static const std::vector<int> states = {0,   1,   101, 102, 103, 1001, 1002, 1003, 5,
                                            501, 3,   301, 302, 303, 304,  6,    4,    401,
                                            14,  7,   2,   201, 202, 203,  204,  205,  206,
                                            207, 208, 209, 210, 8,   10,   11,   12,   13};
    return states;
}

const std::vector<int>& CourierWires::KdniaoStates() {
    static const std::vector<int> states = {1,   10,  2,   201, 202, 204, 205, 206, 211, 3,
                                            301, 302, 304, 311, 4,   401, 402, 403, 404, 405,
                                            406, 407, 412, 416, 420, 5,   6,   601, 602};
    return states;
}

bool CourierWires::Serves(std::string_view path) {
    return path == "/poll/query.do" || path == "/autonumber/auto" ||
           path == "/Ebusiness/EbusinessOrderHandle.aspx";
}

CourierAnswer CourierWires::Answer(std::string_view path, std::string_view body) {
    if (path == "/poll/query.do") return Kuaidi100Query(body);
    if (path == "/autonumber/auto") return Kuaidi100Auto(body);
    return Kdniao(body);
}

void CourierWires::Count(const std::string& number) {
    ++stats_.queries;
    ++perNumber_[number];
    const auto now = std::chrono::steady_clock::now();
    const auto last = lastAsked_.find(number);
    if (last != lastAsked_.end() && now - last->second < std::chrono::hours(1)) {
        ++stats_.rapidRepeats;
    }
    lastAsked_[number] = now;
}

CourierAnswer CourierWires::Kuaidi100Query(std::string_view body) {
    CourierAnswer answer;
    std::map<std::string, std::string> form = DecodeForm(body);
    const std::string& customer = form["customer"];
    const std::string& param = form["param"];
    std::string key;
    if (customer == kK100Customer) key = kK100Key;
    if (customer == kK100ExpiredCustomer) key = kK100ExpiredKey;
    if (param.empty()) {
        answer.body = K100Error("400", "找不到对应公司");
        return answer;
    }
    if (key.empty() || engine::Md5Hex(param + key + customer, true) != form["sign"]) {
        answer.body = K100Error("503", "验证签名失败");
        return answer;
    }
    if (customer == kK100ExpiredCustomer) {
        answer.body = K100Error("601", "key已过期");
        return answer;
    }
    const Json request = Json::parse(param, nullptr, false);
    if (!request.is_object() || !request.contains("com") || !request.contains("num") ||
        !request["com"].is_string() || !request["num"].is_string()) {
        answer.body = K100Error("400", "找不到对应公司");
        return answer;
    }
    const std::string number = request["num"].get<std::string>();
    const std::string com = request["com"].get<std::string>();
    const std::string phone = request.value("phone", std::string());
    answer.number = number;
    {
        std::lock_guard lock(mutex_);
        Count(number);
    }
    if (number.rfind("NONE", 0) == 0) {
        answer.body = K100Error("500", "查询无结果，请隔段时间再查");
        return answer;
    }
    if ((com == "shunfeng" || number.rfind("SF", 0) == 0) &&
        (phone.size() < 4 || phone.substr(phone.size() - 4) != kDemoPhoneTail)) {
        answer.body = K100Error("408", "快递公司参数异常：验证码错误");
        return answer;
    }
    const int state = StateOf(number, Kuaidi100States());
    std::vector<DemoTraceRecord> traces = TracesFor(number, true, state);
    Json data = Json::array();
    for (auto it = traces.rbegin(); it != traces.rend(); ++it) {
        data.push_back({{"time", it->time}, {"ftime", it->time}, {"context", it->content},
                        {"statusCode", it == traces.rbegin() ? std::to_string(state) : "1002"}});
    }
    Json result = {{"message", "ok"},
                   {"nu", number},
                   {"ischeck", state / 100 == 3 || state == 3 ? "1" : "0"},
                   {"condition", "F00"},
                   {"com", com},
                   {"status", "200"},
                   {"state", std::to_string(state)},
                   {"data", data}};
    answer.body = result.dump();
    return answer;
}

CourierAnswer CourierWires::Kuaidi100Auto(std::string_view body) {
    CourierAnswer answer;
    std::map<std::string, std::string> form = DecodeForm(body);
    const std::string& key = form["key"];
    const std::string& number = form["num"];
    answer.number = number;
    if (key.empty()) {
        answer.body = K100Error("701", "POLL: KEY 缺失");
        return answer;
    }
    if (key == kK100ExpiredKey) {
        answer.body = K100Error("601", "POLL: KEY 已过期");
        return answer;
    }
    {
        std::lock_guard lock(mutex_);
        ++stats_.recognitions;
    }
    // A key the service does not know is not refused here: the answer is
    // an empty list, as for a number no carrier gives out.
    if (key != kK100Key) {
        answer.body = "[]";
        return answer;
    }
    const Carrier* carrier = CarrierOf(number);
    Json candidates = Json::array();
    if (carrier != nullptr) {
        candidates.push_back({{"lengthPre", static_cast<int>(number.size())},
                              {"comCode", carrier->k100},
                              {"name", carrier->name}});
    }
    answer.body = candidates.dump();
    return answer;
}

CourierAnswer CourierWires::Kdniao(std::string_view body) {
    CourierAnswer answer;
    std::map<std::string, std::string> form = DecodeForm(body);
    const std::string& id = form["EBusinessID"];
    const std::string& data = form["RequestData"];
    const std::string& type = form["RequestType"];
    std::string key;
    if (id == kKdnId) key = kKdnKey;
    if (id == kKdnNoPlanId) key = kKdnNoPlanKey;
    if (key.empty() || data.empty() ||
        engine::Base64(engine::Md5Hex(data + key)) != form["DataSign"]) {
        answer.body = KdnFailure(id, "非法参数[请核实ID和key是否正确]");
        return answer;
    }
    if (id == kKdnNoPlanId) {
        answer.body = KdnFailure(id, "业务错误[没有可用套餐]");
        return answer;
    }
    const Json request = Json::parse(data, nullptr, false);
    if (!request.is_object() || !request.contains("LogisticCode") ||
        !request["LogisticCode"].is_string()) {
        answer.body = KdnFailure(id, "RequestData格式有误", 401);
        return answer;
    }
    const std::string number = request["LogisticCode"].get<std::string>();
    answer.number = number;

    if (type == "2002") {
        {
            std::lock_guard lock(mutex_);
            ++stats_.recognitions;
        }
        Json shippers = Json::array();
        if (const Carrier* carrier = CarrierOf(number)) {
            shippers.push_back({{"ShipperCode", carrier->kdn}, {"ShipperName", carrier->name}});
        }
        Json result = {{"EBusinessID", id},
                       {"Success", true},
                       {"LogisticCode", number},
                       {"Shippers", shippers}};
        answer.body = result.dump();
        return answer;
    }
    if (type != "1002" && type != "8001") {
        answer.body = KdnFailure(id, "RequestType不正确", 101);
        return answer;
    }
    const std::string shipper = request.value("ShipperCode", std::string());
    if (shipper.empty()) {
        answer.body = KdnFailure(id, "无效的输入[【ShipperCode】不能为空]");
        return answer;
    }
    {
        std::lock_guard lock(mutex_);
        if (type == "1002" && kdnToday_ >= kdnDailyCap_) {
            answer.body = KdnFailure(id, "超出查询次数限制", 405);
            return answer;
        }
        if (type == "1002") ++kdnToday_;
        Count(number);
    }
    if (shipper == "SF" &&
        request.value("CustomerName", std::string()) != std::string(kDemoPhoneTail)) {
        answer.body = KdnFailure(id, "顺丰单号需要正确的CustomerName（收件人手机后四位）");
        return answer;
    }
    if (number.rfind("NONE", 0) == 0) {
        Json none = {{"EBusinessID", id},   {"ShipperCode", shipper}, {"LogisticCode", number},
                     {"Success", true},      {"State", "0"},          {"Reason", "暂无轨迹信息"},
                     {"Traces", Json::array()}};
        answer.body = none.dump();
        return answer;
    }
    const int state = StateOf(number, KdniaoStates());
    const int basic = state >= 100 ? state / 100 : state == 10 ? 1 : state;
    Json traces = Json::array();
    for (const DemoTraceRecord& record : TracesFor(number, false, state)) {
        traces.push_back(
            {{"AcceptTime", record.time}, {"AcceptStation", record.content}, {"Remark", nullptr}});
    }
    Json result = {{"EBusinessID", id},
                   {"OrderCode", ""},
                   {"ShipperCode", shipper},
                   {"LogisticCode", number},
                   {"Success", true},
                   {"State", std::to_string(basic)},
                   {"StateEx", std::to_string(state)},
                   {"Reason", nullptr},
                   {"Traces", traces}};
    answer.body = result.dump();
    return answer;
}

CourierStats CourierWires::Stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

int CourierWires::QueriesOf(const std::string& number) const {
    std::lock_guard lock(mutex_);
    const auto found = perNumber_.find(number);
    return found == perNumber_.end() ? 0 : found->second;
}

void CourierWires::Reset() {
    std::lock_guard lock(mutex_);
    stats_ = {};
    kdnToday_ = 0;
    perNumber_.clear();
    lastAsked_.clear();
}

}  // namespace quillo::demo
