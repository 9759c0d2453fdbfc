#include "engine/extended_status_texts.h"

namespace quillo::engine::extended {

// The rules in the order they are tried; the first that holds decides.
// Failures come before deliveries and attempts, so "派送不成功" is not taken
// for an attempt and "已签收…问题件" not for a delivery; a courier taking a
// parcel from the sender and a receiver fetching one from a station or locker
// come before the station or locker itself; the courier on the way
// ("正在为您配送，请及时签收") before the bare 签收; waiting for pick-up before
// picked up.
const std::vector<RuleText>& RuleTexts() {
    // Wordings a receiver's "please sign" or a forecast puts next to 签收,
    // which do not mean the parcel was delivered.
#define QUILLO_NOT_DONE                                                                       \
    "准备签收", "请签收", "注意签收", "待签收", "等待签收", "未签收", "及时签收", "请您签收", \
        "以便签收", "便于签收", "方便签收", "签收前", "后签收", "预计", "即将"
    // The same next to 已送达: "已送达…请签收" is a delivery at the door.
#define QUILLO_NOT_ARRIVED "准备签收", "待签收", "等待签收", "未签收", "预计", "即将", "未送达"
    // A sender handing a parcel in at a station or locker is a pick-up.
#define QUILLO_SENDER_SIDE "揽收", "揽件", "已收件", "寄件", "收件成功"
    // A courier's visit still to come, or a pick-up code for the receiver.
#define QUILLO_TO_COME \
    "待", "将", "预约", "安排", "请", "等待", "正在上门", "正在赶", "正在前往", "稍后", "取件码"
    // A courier has the parcel already.
#define QUILLO_PICKED_UP "已揽收", "已揽件", "已收件", "已收取", "揽收成功", "已取件"
    // A courier fetching a parcel from the sender: "快递员已取件", "上门取件成功".
#define QUILLO_COURIER "快递员", "快递小哥", "小哥", "业务员", "收件员", "揽投员", "上门"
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

        {{"未投递成功"}, {}, Outcome::Problem},
        {{"未派送成功"}, {}, Outcome::Problem},
        {{"未配送成功"}, {}, Outcome::Problem},
        {{"未能投递"}, {}, Outcome::Problem},
        {{"未能派送"}, {}, Outcome::Problem},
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
        {{"无法送达"}, {}, Outcome::Problem},
        {{"问题件"}, {}, Outcome::Problem},
        {{"疑难件"}, {}, Outcome::Problem},
        {{"派件异常"}, {}, Outcome::Problem},
        {{"派送异常"}, {}, Outcome::Problem},
        {{"签收异常"}, {}, Outcome::Problem},
        {{"异常签收"}, {}, Outcome::Problem},
        {{"地址不详"}, {}, Outcome::Problem},
        {{"地址错误"}, {}, Outcome::Problem},
        {{"滞留"}, {}, Outcome::Problem},
        {{"延误"}, {}, Outcome::Problem},
        {{"延迟派送"}, {}, Outcome::Problem},
        {{"延迟配送"}, {}, Outcome::Problem},
        {{"延期派送"}, {}, Outcome::Problem},
        {{"延期投递"}, {}, Outcome::Problem},
        {{"改天派送"}, {}, Outcome::Problem},
        {{"更改配送时间"}, {}, Outcome::Problem},
        {{"更改派送时间"}, {}, Outcome::Problem},

        {{"清关"}, {"清关完成", "已清关", "放行"}, Outcome::Customs},
        {{"海关"}, {"放行", "完成"}, Outcome::Customs},

        // A courier's pick-up at the sender's; "将上门取件" is still to come.
        {{"快递员", "取件"}, {QUILLO_TO_COME}, Outcome::PickedUp},
        {{"小哥", "取件"}, {QUILLO_TO_COME}, Outcome::PickedUp},
        {{"上门", "取件"}, {QUILLO_TO_COME}, Outcome::PickedUp},
        {{"成功取件"}, {QUILLO_TO_COME, "您已", "驿站", "柜", "代收", "自提"}, Outcome::PickedUp},
        {{"开单"}, {}, Outcome::PickedUp},

        {{"取件成功"}, {"收件", QUILLO_COURIER}, Outcome::Collected},
        {{"完成取件"}, {QUILLO_COURIER}, Outcome::Collected},
        {{"取件完成"}, {QUILLO_COURIER}, Outcome::Collected},
        {{"您已", "取件"}, {QUILLO_TO_COME, QUILLO_COURIER}, Outcome::Collected},
        {{"收件人", "已取件"}, {QUILLO_COURIER}, Outcome::Collected},
        {{"本人", "已取件"}, {QUILLO_COURIER}, Outcome::Collected},
        {{"驿站", "已取件"}, {QUILLO_COURIER}, Outcome::Collected},
        {{"柜", "已取件"}, {QUILLO_COURIER}, Outcome::Collected},
        {{"代收", "已取件"}, {QUILLO_COURIER}, Outcome::Collected},
        // Anyone else's "已取件" is a courier's at the sender's.
        {{"已取件"}, {}, Outcome::PickedUp},
        {{"已取出"}, {"快递员", "取消"}, Outcome::Collected},
        // "…已从驿站取出", not "请凭取件码取出".
        {{"取出"},
         {"快递员", "取消", "请及时", "请尽快", "请于", "请凭", "请您", "请到", "前往", "凭取",
          "可取出", "待取", "未取出"},
         Outcome::Collected},
        {{"取出签收"}, {}, Outcome::Collected},
        {{"被取出"}, {"快递员"}, Outcome::Collected},
        {{"被领取"}, {}, Outcome::Collected},
        {{"已领取"}, {}, Outcome::Collected},
        {{"已取走"}, {}, Outcome::Collected},
        {{"被取走"}, {}, Outcome::Collected},
        {{"取走"}, {"快递员", "请", "及时", "尽快", "待取"}, Outcome::Collected},
        // A station hands a parcel out ("出库") to the receiver.
        {{"驿站", "出库"}, {QUILLO_SENDER_SIDE}, Outcome::Collected},
        {{"快递柜", "出库"}, {QUILLO_SENDER_SIDE}, Outcome::Collected},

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

        {{"已送达"}, {QUILLO_NOT_ARRIVED}, Outcome::Delivered},
        {{"妥投"}, {}, Outcome::Delivered},
        {{"签收人"}, {QUILLO_NOT_DONE}, Outcome::Delivered},
        {{"完成配送"}, {}, Outcome::Delivered},
        {{"配送完成"}, {}, Outcome::Delivered},
        {{"派送成功"}, {"未", "不"}, Outcome::Delivered},
        {{"派件成功"}, {"未", "不"}, Outcome::Delivered},
        {{"投递成功"}, {"未", "不"}, Outcome::Delivered},
        {{"代签"}, {}, Outcome::Delivered},
        // The order page once the buyer has the goods.
        {{"已确认收货"}, {}, Outcome::Delivered},
        {{"确认收货", "交易成功"}, {}, Outcome::Delivered},
        {{"交易成功"}, {"未"}, Outcome::Delivered},
        {{"交易完成"}, {"未"}, Outcome::Delivered},
        {{"订单已完成"}, {}, Outcome::Delivered},
        {{"订单完成"}, {"未"}, Outcome::Delivered},
        {{"已收货"}, {"未", "请", "确认"}, Outcome::Delivered},

        // The courier on the way; before the bare 签收, which these texts
        // often ask the receiver for.
        {{"正在", "派件"}, {}, Outcome::OutForDelivery},
        {{"正在", "派送"}, {}, Outcome::OutForDelivery},
        {{"正在", "投递"}, {}, Outcome::OutForDelivery},
        {{"正在", "配送"}, {}, Outcome::OutForDelivery},
        {{"为您派"}, {}, Outcome::OutForDelivery},
        {{"为您配送"}, {}, Outcome::OutForDelivery},
        {{"派送中"}, {"中心"}, Outcome::OutForDelivery},
        {{"派送途中"}, {}, Outcome::OutForDelivery},
        {{"投递中"}, {"中心"}, Outcome::OutForDelivery},
        {{"配送中"}, {"中心"}, Outcome::OutForDelivery},
        {{"开始配送"}, {}, Outcome::OutForDelivery},
        {{"开始派送"}, {}, Outcome::OutForDelivery},
        {{"安排投递"}, {}, Outcome::OutForDelivery},
        {{"安排派送"}, {}, Outcome::OutForDelivery},

        {{"签收"}, {QUILLO_NOT_DONE}, Outcome::Delivered},

        {{"今日派送"}, {}, Outcome::OutForDelivery},
        {{"今天派送"}, {}, Outcome::OutForDelivery},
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
        {{"通知", "揽"}, {}, Outcome::AwaitingPickUp},
        {{"上门取件"}, {}, Outcome::AwaitingPickUp},
        {{"快递员", "取件"}, {}, Outcome::AwaitingPickUp},
        // Order stages on a platform's page, before any courier has it.
        {{"已下单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"下单成功"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"已经下单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"提交了订单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"订单已提交"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"已付款"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"支付成功"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"付款成功"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"审核通过"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"订单", "审核"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"待配货"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"配货"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"拣货"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"备货"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"打包"},
         {QUILLO_PICKED_UP, "转运", "中转", "分拨", "中心", "集散", "发往", "发出"},
         Outcome::AwaitingPickUp},
        // A warehouse's "出库" before any courier scan (a station's is a
        // hand-over to the receiver, above).
        {{"出库"}, {QUILLO_PICKED_UP, "驿站", "柜", "代收", "自提"}, Outcome::AwaitingPickUp},
        {{"出仓"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"卖家", "发货"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"商家", "发货"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"已发货"}, {QUILLO_PICKED_UP, "分拣", "中心", "离开", "到达"}, Outcome::AwaitingPickUp},
        {{"待发货"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"运单已生成"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"已生成运单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"面单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},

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
#undef QUILLO_NOT_ARRIVED
#undef QUILLO_TO_COME
#undef QUILLO_COURIER
#undef QUILLO_PICKED_UP
    return rules;
}

// Only with the switch on, and only these; the first row that holds decides.
// Each names the status it replaces, so the list can be reviewed row by row.
const std::vector<CorrectionText>& CorrectionTexts() {
    // A delivery that did not happen: "由于…" reads as a signer, "…到达…" as
    // transit in the status rules.
#define QUILLO_FAILED                                                                           \
    "未投递成功", "未能投递", "投递不成功", "投递失败", "无法投递", "未妥投", "派送不成功",     \
        "派件不成功", "派送失败", "派件失败", "未能派送", "无法派送", "配送失败", "配送不成功", \
        "未派送成功", "未配送成功", "签收失败", "问题件", "疑难件", "地址不详", "地址错误",     \
        "查无此人", "无人签收", "无法送达"
    // Wordings that name a failure next to an arrival, but that a delivered
    // text may also hold ("如联系不上快递员…").
#define QUILLO_HELD "滞留", "无人接听", "联系不上", "无法联系"
    // A parcel on its way back to the sender.
#define QUILLO_RETURN "退回", "退件", "退货", "原件返回", "返回寄件人", "退还寄件人", "退寄"
    // Wordings of a return that is only offered, not under way.
#define QUILLO_RETURN_OFFERED "如需", "可申请", "不退", "无理由"
    // A courier on the way to the receiver.
#define QUILLO_ATTEMPT                                                                        \
    "正在第", "次派件", "次派送", "正在派", "正在为您派", "为您配送", "正在投递", "正在配送", \
        "派送中", "派件中", "投递中", "配送中", "开始派送", "开始配送", "安排投递", "安排派送"
    // A receiver who fetched the parcel from a station or locker.
#define QUILLO_COLLECTED \
    "完成取件", "取件完成", "已取出", "取出签收", "已领取", "被领取", "已取走", "被取走"
    static const std::vector<CorrectionText> corrections = {
        // Refused: "拒收，由于…" reads as a signer.
        {RulesStatus::SignedFor, {"拒收", "拒签"}, {}, Outcome::Refused},
        // Forwarding, often worded together with a return ("已退回/转寄").
        {RulesStatus::InTransit, {"转寄", "改寄"}, {}, Outcome::Forwarded},
        {RulesStatus::SignedFor, {"转寄", "改寄"}, {}, Outcome::Forwarded},
        // A return: rule 退回 gives 运输中; a return signed for by the sender
        // is a return all the same.
        {RulesStatus::InTransit, {QUILLO_RETURN}, {QUILLO_RETURN_OFFERED}, Outcome::Returned},
        {RulesStatus::SignedFor, {QUILLO_RETURN}, {QUILLO_RETURN_OFFERED}, Outcome::Returned},
        // A failed delivery.
        {RulesStatus::SignedFor, {QUILLO_FAILED}, {}, Outcome::Problem},
        {RulesStatus::InTransit, {QUILLO_FAILED, QUILLO_HELD}, {}, Outcome::Problem},
        // A delivery attempt that also names an arrival ("快件已到达…，业务员…正在
        // 第2次派件"); a hub named 派送中心 is no attempt.
        {RulesStatus::InTransit,
         {QUILLO_ATTEMPT},
         {"中心", "即将", "准备"},
         Outcome::OutForDelivery},
        // A receiver who fetched the parcel ("快件已到达…驿站，您已完成取件").
        {RulesStatus::InTransit, {QUILLO_COLLECTED}, {"快递员", "揽"}, Outcome::Collected},
        // A platform's packing before any courier scan, which rule 已打包 takes
        // for a hub's.
        {RulesStatus::InTransit,
         {"包裹已打包", "订单已打包", "商品已打包", "打包完成", "已打包完成"},
         {"转运", "中转", "分拨", "中心", "集散", "发往", "已发出"},
         Outcome::AwaitingPickUp},
    };
#undef QUILLO_FAILED
#undef QUILLO_HELD
#undef QUILLO_RETURN
#undef QUILLO_RETURN_OFFERED
#undef QUILLO_ATTEMPT
#undef QUILLO_COLLECTED
    return corrections;
}

}  // namespace quillo::engine::extended
