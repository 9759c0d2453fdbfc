#include "engine/extended_status_rules.h"

#include <algorithm>
#include <vector>

#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

// What a rule gives; the statuses that mean the same as one of the status
// rules' use that status's text, colour and notice unchanged.
enum class Outcome {
    Refused,         // 拒绝签收, black
    Forwarded,       // 转寄
    Returned,        // 退回
    Problem,         // 签收异常, red, notice
    Customs,         // 清关中
    Collected,       // 已签收, blue: fetched from a pickup point or locker
    PickupPoint,     // 待取件, notice
    Delivered,       // 已签收, blue
    OutForDelivery,  // 正在派件中, red, notice
    AtLastBranch,    // 已到达最后网点, red, notice
    AwaitingPickUp,  // 待揽收
    PickedUp,        // 运输中, purple
    InTransit,       // 运输中, black
};

// One rule as written: the text must contain every keyword of `allOf` and
// none of `noneOf`. UTF-8 here, GBK once converted.
struct RuleText {
    std::vector<const char*> allOf;
    std::vector<const char*> noneOf;
    Outcome outcome;
};

// The rules in the order they are tried; the first that holds decides.
// Failures come before deliveries and attempts, so "派送不成功" is not taken
// for an attempt and "已签收…问题件" not for a delivery; pickups from a locker
// come before the locker itself; waiting for pick-up before picked up.
const std::vector<RuleText>& RuleTexts() {
    // Wordings a receiver's "please sign" or a forecast puts next to 签收/送达,
    // which do not mean the parcel was delivered.
#define QUILLO_NOT_DONE \
    "准备签收", "请签收", "注意签收", "待签收", "等待签收", "未签收", "预计", "即将"
    // A sender handing a parcel in at a station or locker is a pick-up.
#define QUILLO_SENDER_SIDE "揽收", "揽件", "已收件", "寄件", "收件成功"
    static const std::vector<RuleText> rules = {
        {{"拒签"}, {}, Outcome::Refused},
        {{"拒收"}, {}, Outcome::Refused},

        {{"转寄"}, {}, Outcome::Forwarded},
        {{"改寄"}, {}, Outcome::Forwarded},
        {{"新单号"}, {}, Outcome::Forwarded},

        {{"退回"}, {}, Outcome::Returned},
        {{"退件"}, {}, Outcome::Returned},
        {{"退货"}, {}, Outcome::Returned},
        {{"原件返回"}, {}, Outcome::Returned},
        {{"返回寄件人"}, {}, Outcome::Returned},

        {{"派送不成功"}, {}, Outcome::Problem},
        {{"派件不成功"}, {}, Outcome::Problem},
        {{"投递不成功"}, {}, Outcome::Problem},
        {{"派送失败"}, {}, Outcome::Problem},
        {{"派件失败"}, {}, Outcome::Problem},
        {{"投递失败"}, {}, Outcome::Problem},
        {{"签收失败"}, {}, Outcome::Problem},
        {{"未妥投"}, {}, Outcome::Problem},
        {{"无法签收"}, {}, Outcome::Problem},
        {{"无法联系"}, {}, Outcome::Problem},
        {{"联系不上"}, {}, Outcome::Problem},
        {{"无法派送"}, {}, Outcome::Problem},
        {{"无法投递"}, {}, Outcome::Problem},
        {{"问题件"}, {}, Outcome::Problem},
        {{"疑难件"}, {}, Outcome::Problem},
        {{"派件异常"}, {}, Outcome::Problem},
        {{"派送异常"}, {}, Outcome::Problem},
        {{"签收异常"}, {}, Outcome::Problem},
        {{"异常签收"}, {}, Outcome::Problem},
        {{"地址不详"}, {}, Outcome::Problem},

        {{"清关"}, {"清关完成", "已清关", "放行"}, Outcome::Customs},
        {{"海关"}, {"放行", "完成"}, Outcome::Customs},

        {{"取件成功"}, {"收件"}, Outcome::Collected},
        {{"已取出"}, {"快递员", "取消"}, Outcome::Collected},
        {{"被领取"}, {}, Outcome::Collected},
        {{"已领取"}, {}, Outcome::Collected},
        {{"已取走"}, {}, Outcome::Collected},

        {{"快递柜"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"智能柜"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"自提柜"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"丰巢"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"驿站"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"代收点"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"代理点"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"自提"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"快递超市"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"取件码"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"及时取件"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        {{"及时领取"}, {QUILLO_SENDER_SIDE}, Outcome::PickupPoint},
        // Someone other than the receiver who signs for a parcel at the door
        // has delivered it; any other 代收 keeps it waiting to be fetched.
        {{"代收"},
         {QUILLO_SENDER_SIDE, "本人", "门卫", "前台", "家人", "同事", "他人"},
         Outcome::PickupPoint},
        {{"代收"}, {QUILLO_SENDER_SIDE}, Outcome::Delivered},

        {{"已送达"}, {QUILLO_NOT_DONE, "未送达"}, Outcome::Delivered},
        {{"妥投"}, {}, Outcome::Delivered},
        {{"签收人"}, {QUILLO_NOT_DONE}, Outcome::Delivered},
        {{"完成配送"}, {}, Outcome::Delivered},
        {{"配送完成"}, {}, Outcome::Delivered},
        {{"派送成功"}, {}, Outcome::Delivered},
        {{"派件成功"}, {}, Outcome::Delivered},
        {{"投递成功"}, {}, Outcome::Delivered},
        {{"代签"}, {}, Outcome::Delivered},
        {{"签收"}, {QUILLO_NOT_DONE}, Outcome::Delivered},

        {{"正在", "派件"}, {}, Outcome::OutForDelivery},
        {{"正在", "派送"}, {}, Outcome::OutForDelivery},
        {{"正在", "投递"}, {}, Outcome::OutForDelivery},
        {{"正在", "配送"}, {}, Outcome::OutForDelivery},
        {{"为您派"}, {}, Outcome::OutForDelivery},
        {{"派送中"}, {}, Outcome::OutForDelivery},
        {{"派送途中"}, {}, Outcome::OutForDelivery},
        {{"投递中"}, {}, Outcome::OutForDelivery},
        {{"配送中"}, {}, Outcome::OutForDelivery},
        {{"开始配送"}, {}, Outcome::OutForDelivery},
        {{"开始派送"}, {}, Outcome::OutForDelivery},
        {{"安排投递"}, {}, Outcome::OutForDelivery},
        {{"安排派送"}, {}, Outcome::OutForDelivery},
        {{"派件员"}, {}, Outcome::OutForDelivery},
        {{"派件人"}, {}, Outcome::OutForDelivery},
        {{"派送员"}, {}, Outcome::OutForDelivery},
        {{"配送员"}, {}, Outcome::OutForDelivery},
        {{"投递员"}, {}, Outcome::OutForDelivery},
        {{"递送员"}, {}, Outcome::OutForDelivery},

        {{"等待配送"}, {}, Outcome::AtLastBranch},
        {{"等待派送"}, {}, Outcome::AtLastBranch},
        {{"待派送"}, {}, Outcome::AtLastBranch},
        {{"分配", "快递员"}, {}, Outcome::AtLastBranch},
        {{"已收入"}, {"转运", "中转", "分拨", "集散"}, Outcome::AtLastBranch},

        {{"等待揽"}, {}, Outcome::AwaitingPickUp},
        {{"待揽"}, {}, Outcome::AwaitingPickUp},
        {{"通知快递"}, {}, Outcome::AwaitingPickUp},
        {{"已下单"}, {}, Outcome::AwaitingPickUp},
        {{"下单成功"}, {}, Outcome::AwaitingPickUp},
        {{"待配货"}, {}, Outcome::AwaitingPickUp},

        {{"揽收"}, {}, Outcome::PickedUp},
        {{"揽件"}, {}, Outcome::PickedUp},
        {{"已收件"}, {}, Outcome::PickedUp},
        {{"收件入库"}, {}, Outcome::PickedUp},
        {{"收取"}, {}, Outcome::PickedUp},
        {{"收寄"}, {}, Outcome::PickedUp},
        {{"代理收件"}, {}, Outcome::PickedUp},
        {{"已交付"}, {}, Outcome::PickedUp},

        {{"发出"}, {}, Outcome::InTransit},
        {{"下一站"}, {}, Outcome::InTransit},
        {{"送往"}, {}, Outcome::InTransit},
        {{"离开"}, {}, Outcome::InTransit},
        {{"已到"}, {}, Outcome::InTransit},
        {{"抵达"}, {}, Outcome::InTransit},
        // "到【…】" / "到杭州市【…】": the bare arrival scan.
        {{"到", "【"}, {}, Outcome::InTransit},
        {{"分拣"}, {}, Outcome::InTransit},
        {{"装车"}, {}, Outcome::InTransit},
        {{"装袋"}, {}, Outcome::InTransit},
        {{"发车"}, {}, Outcome::InTransit},
        {{"运输中"}, {}, Outcome::InTransit},
        {{"在途"}, {}, Outcome::InTransit},
        {{"途中"}, {}, Outcome::InTransit},
        {{"转运"}, {}, Outcome::InTransit},
        {{"中转"}, {}, Outcome::InTransit},
        {{"集散"}, {}, Outcome::InTransit},
        {{"经转"}, {}, Outcome::InTransit},
        {{"处理中心"}, {}, Outcome::InTransit},
        {{"清关完成"}, {}, Outcome::InTransit},
        {{"已清关"}, {}, Outcome::InTransit},
        {{"放行"}, {}, Outcome::InTransit},
        {{"航班"}, {}, Outcome::InTransit},
    };
#undef QUILLO_NOT_DONE
#undef QUILLO_SENDER_SIDE
    return rules;
}

struct Rule {
    std::vector<std::string> allOf;
    std::vector<std::string> noneOf;
    ExtendedMatch result;
};

ExtendedMatch ResultOf(Outcome outcome) {
    const TrackStatusTexts& s = TrackStatus();
    const ExtendedStatusTexts& x = ExtendedStatus();
    switch (outcome) {
        case Outcome::Refused:
            return {&s.refused, kColourBlack, false};
        case Outcome::Forwarded:
            return {&x.forwarded, kColourForwarded, false};
        case Outcome::Returned:
            return {&x.returned, kColourReturned, false};
        case Outcome::Problem:
            return {&s.deliveryProblem, kColourRed, true};
        case Outcome::Customs:
            return {&x.customs, kColourCustoms, false};
        case Outcome::Collected:
            return {&s.signedFor, kColourBlue, false};
        case Outcome::PickupPoint:
            return {&x.pickupPoint, kColourPickupPoint, true};
        case Outcome::Delivered:
            return {&s.signedFor, kColourBlue, false};
        case Outcome::OutForDelivery:
            return {&s.outForDelivery, kColourRed, true};
        case Outcome::AtLastBranch:
            return {&s.atLastBranch, kColourRed, true};
        case Outcome::AwaitingPickUp:
            return {&x.awaitingPickUp, kColourAwaitingPickUp, false};
        case Outcome::PickedUp:
            return {&s.inTransit, kColourPurple, false};
        case Outcome::InTransit:
            return {&s.inTransit, kColourBlack, false};
    }
    return {};
}

const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> converted;
        converted.reserve(RuleTexts().size());
        for (const RuleText& text : RuleTexts()) {
            Rule rule;
            for (const char* keyword : text.allOf) rule.allOf.push_back(Gbk(keyword));
            for (const char* keyword : text.noneOf) rule.noneOf.push_back(Gbk(keyword));
            rule.result = ResultOf(text.outcome);
            converted.push_back(std::move(rule));
        }
        return converted;
    }();
    return rules;
}

bool Holds(const Rule& rule, std::string_view content) {
    for (const std::string& keyword : rule.allOf) {
        if (!text::Contains(content, keyword)) return false;
    }
    for (const std::string& keyword : rule.noneOf) {
        if (text::Contains(content, keyword)) return false;
    }
    return true;
}

}  // namespace

const ExtendedStatusTexts& ExtendedStatus() {
    static const ExtendedStatusTexts texts = {
        Gbk("待取件"), Gbk("退回"), Gbk("转寄"), Gbk("待揽收"), Gbk("清关中"),
    };
    return texts;
}

ExtendedMatch ExtendedStatusRules::Match(std::string_view content) {
    for (const Rule& rule : Rules()) {
        if (Holds(rule, content)) return rule.result;
    }
    return {};
}

std::vector<std::string> ExtendedStatusRules::Statuses() {
    std::vector<std::string> statuses;
    for (const Rule& rule : Rules()) {
        if (std::find(statuses.begin(), statuses.end(), *rule.result.status) == statuses.end()) {
            statuses.push_back(*rule.result.status);
        }
    }
    return statuses;
}

std::string ExtendedStatusRules::Apply(QueryHost& host, const StatusInput& input) {
    const ExtendedMatch match = Match(input.latestContent);
    if (match.status == nullptr) return {};
    host.SetRowColour(input.rowIndex, match.colour, kColourDefault);
    if (match.notice) {
        host.AppendArrivalNotice(StatusRules::ArrivalNotice(input.carrierName, input.waybillNumber,
                                                            input.latestTime, input.latestContent));
    }
    return *match.status;
}

}  // namespace quillo::engine
