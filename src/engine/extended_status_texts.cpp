#include "engine/extended_status_texts.h"

namespace quillo::engine::extended {

// What only a delivered parcel's text says next to 签收: a signer, a signature
// taken, a completion. A bare 签收 without one of these is a request or an
// instruction ("签收时请当面验货", "请于…前签收"), not a delivery.
#define QUILLO_SIGNED                                                                           \
    "已签收", "已经签收", "被签收", "签收人", "本人签收", "他人签收", "他人代签", "代签",       \
        "签收成功", "成功签收", "签收完成", "完成签收", "签收扫描", "拍照签收", "签收网点",     \
        "妥投", "签收时间", "已由", "由本人", "取出签收", "代收签收", "丰巢签收", "快递柜签收", \
        "驿站签收", "投递并签收", "收发章", "送达成功"
// A failure or damage named as a possibility or an instruction ("如有破损请当面
// 拒收", "若无人签收将退回"), which has not happened.
#define QUILLO_IF                                                                                 \
    "如有破损", "如有损坏", "如有丢失", "如有遗失", "如发现", "如遇", "如需", "如无人", "若无人", \
        "若有破损", "若发现", "如果", "请当面", "请拒收", "可拒收", "以免", "避免", "防止"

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
#define QUILLO_NOT_DONE                                                                         \
    "准备签收", "请签收", "注意签收", "待签收", "等待签收", "未签收", "及时签收", "请您签收",   \
        "以便签收", "便于签收", "方便签收", "签收前", "后签收", "前签收", "签收时请",           \
        "签收时务必", "签收时当面", "签收时检查", "签收时注意", "签收时验", "需本人", "须本人", \
        "预计", "即将"
    // The same next to 已送达: "已送达…请签收" is a delivery at the door.
#define QUILLO_NOT_ARRIVED "准备签收", "待签收", "等待签收", "未签收", "预计", "即将", "未送达"
    // A sender handing a parcel in at a station or locker is a pick-up.
#define QUILLO_SENDER_SIDE "揽收", "揽件", "已收件", "寄件", "收件成功"
    // Not (yet) at a station or locker: handed in by the sender there, or a
    // courier out who will leave it there if nobody is in.
#define QUILLO_NOT_AT_STATION QUILLO_SENDER_SIDE, "如无人", "若无人", "如不在", "若不在"
    // A courier's visit still to come, or a pick-up code for the receiver.
#define QUILLO_TO_COME \
    "待", "将", "预约", "安排", "请", "等待", "正在上门", "正在赶", "正在前往", "稍后", "取件码"
    // A courier has the parcel already.
#define QUILLO_PICKED_UP "已揽收", "已揽件", "已收件", "已收取", "揽收成功", "已取件"
    // A courier fetching a parcel from the sender: "快递员已取件", "上门取件成功".
#define QUILLO_COURIER "快递员", "快递小哥", "小哥", "业务员", "收件员", "揽投员", "上门"
    static const std::vector<RuleText> rules = {
        // Customs sending a parcel back is a return, before the customs rules.
        {{"退运"}, {}, Outcome::Returned},

        {{"拒签"}, {QUILLO_IF}, Outcome::Refused},
        {{"拒收"}, {QUILLO_IF}, Outcome::Refused},

        {{"转寄"}, {}, Outcome::Forwarded},
        {{"改寄"}, {}, Outcome::Forwarded},
        {{"新单号"}, {}, Outcome::Forwarded},

        {{"退回"}, {"如需", "可申请", "不退", "无理由"}, Outcome::Returned},
        {{"退件"}, {}, Outcome::Returned},
        {{"退货"}, {}, Outcome::Returned},
        {{"原件返回"}, {}, Outcome::Returned},
        {{"返回寄件人"}, {}, Outcome::Returned},
        {{"已返回"}, {"快递员", "派件员", "业务员", "带回"}, Outcome::Returned},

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
        // A failed attempt, a parcel held back, lost or damaged; these outrank
        // the attempts and arrivals they share words with.
        {{"失败签收"}, {}, Outcome::Problem},
        {{"约定新派送时间"}, {}, Outcome::Problem},
        {{"约定", "派送时间"}, {}, Outcome::Problem},
        {{"改约"}, {}, Outcome::Problem},
        {{"无人签收"}, {QUILLO_IF}, Outcome::Problem},
        {{"无人收件"}, {QUILLO_IF}, Outcome::Problem},
        {{"超时未签收"}, {}, Outcome::Problem},
        {{"疑难"}, {}, Outcome::Problem},
        {{"留仓"}, {}, Outcome::Problem},
        {{"丢失"}, {QUILLO_IF}, Outcome::Problem},
        {{"遗失"}, {QUILLO_IF}, Outcome::Problem},
        {{"丢件"}, {QUILLO_IF}, Outcome::Problem},
        {{"破损"}, {QUILLO_IF}, Outcome::Problem},
        {{"损坏"}, {QUILLO_IF}, Outcome::Problem},

        // Customs: held, declared, inspected; a release is transit again.
        {{"清关"}, {"清关完成", "完成清关", "已清关", "放行"}, Outcome::Customs},
        {{"海关"}, {"放行", "完成", "允许"}, Outcome::Customs},
        {{"报关"}, {"完成", "放行"}, Outcome::Customs},
        {{"查验"}, {"完成", "放行"}, Outcome::Customs},
        {{"通关"}, {"完成", "放行", "允许"}, Outcome::Customs},

        // Waiting at a station or locker for the receiver.
        {{"待取件"}, {QUILLO_SENDER_SIDE, "上门"}, Outcome::PickupPoint},

        // A courier's pick-up at the sender's; "将上门取件" is still to come.
        {{"快递员", "取件"}, {QUILLO_TO_COME}, Outcome::PickedUp},
        {{"小哥", "取件"}, {QUILLO_TO_COME}, Outcome::PickedUp},
        {{"上门", "取件"}, {QUILLO_TO_COME}, Outcome::PickedUp},
        {{"成功取件"},
         {QUILLO_TO_COME, "您已", "驿站", "柜", "代收", "自提", "到店", "收件人", "买家"},
         Outcome::PickedUp},
        {{"开单"}, {}, Outcome::PickedUp},

        {{"取件成功"}, {"收件", QUILLO_COURIER}, Outcome::Collected},
        // The buyer at a shop ("收件人到店成功取件"), not a parcel at a shop
        // waiting for the buyer ("已到店，请至门市取货").
        {{"到店取货"}, {QUILLO_TO_COME, QUILLO_COURIER, "可"}, Outcome::Collected},
        {{"到店成功取件"}, {QUILLO_TO_COME, QUILLO_COURIER}, Outcome::Collected},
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

        {{"快递柜"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"智能柜"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"自提柜"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"丰巢"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"驿站"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"代收点"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"代理点"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"自提"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"快递超市"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"取件码"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"及时取件"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"及时领取"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        // Stations and lockers by name, and their "come and take it" wordings.
        {{"自提点"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"提货点"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"取件点"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"兔喜"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"熊猫快收"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"近邻宝"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"速递易"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"云柜"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"喵站"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"蜂站"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"格格货栈"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"乐家"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"收件宝"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"提货码"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"取货码"}, {QUILLO_SENDER_SIDE, "凭取货码签收"}, Outcome::PickupPoint},
        {{"带它回家"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"带回家"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
        {{"上门自提"}, {QUILLO_NOT_AT_STATION}, Outcome::PickupPoint},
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
        {{"购物", "欢迎", "下次光临"}, {}, Outcome::Delivered},

        // Waiting at the last branch for a courier: before the "正在…配送"
        // rules, which "正在分配配送员" would satisfy.
        {{"分配", "配送员"}, {}, Outcome::AtLastBranch},
        {{"分配", "快递员"}, {}, Outcome::AtLastBranch},
        {{"分配", "派件员"}, {}, Outcome::AtLastBranch},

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
        {{"配送中"}, {"中心", "预备"}, Outcome::OutForDelivery},
        {{"开始配送"}, {}, Outcome::OutForDelivery},
        {{"开始派送"}, {}, Outcome::OutForDelivery},
        {{"安排投递"}, {}, Outcome::OutForDelivery},
        {{"安排派送"}, {}, Outcome::OutForDelivery},

        {{"预派送"}, {}, Outcome::OutForDelivery},

        // A bare 签收 decides only beside a completion marker.
        {{"签收"}, {QUILLO_NOT_DONE}, Outcome::Delivered, {QUILLO_SIGNED}},

        {{"今日派送"}, {}, Outcome::OutForDelivery},
        {{"今天派送"}, {}, Outcome::OutForDelivery},
        {{"派件员"}, {}, Outcome::OutForDelivery},
        {{"派件人"}, {}, Outcome::OutForDelivery},
        {{"派送人"}, {}, Outcome::OutForDelivery},
        {{"派送员"}, {}, Outcome::OutForDelivery},
        {{"配送员"}, {}, Outcome::OutForDelivery},
        {{"投递员"}, {}, Outcome::OutForDelivery},
        {{"递送员"}, {}, Outcome::OutForDelivery},

        {{"等待配送"}, {}, Outcome::AtLastBranch},
        {{"等待派送"}, {}, Outcome::AtLastBranch},
        {{"待派送"}, {}, Outcome::AtLastBranch},
        {{"已收入"}, {"转运", "中转", "分拨", "集散"}, Outcome::AtLastBranch},

        {{"等待揽"}, {}, Outcome::AwaitingPickUp},
        {{"揽收中"}, {}, Outcome::AwaitingPickUp},
        {{"揽件中"}, {}, Outcome::AwaitingPickUp},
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
        {{"提交订单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"提交定单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"录单"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"调拨"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        // The waybill or order printed in the warehouse.
        {{"打印"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"订单", "处理"}, {QUILLO_PICKED_UP}, Outcome::AwaitingPickUp},
        {{"订单", "预计"},
         {QUILLO_PICKED_UP, "派送", "配送员", "快递员", "到达", "离开", "发往"},
         Outcome::AwaitingPickUp},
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

        // A pick-up put off or refused is read by the grammar.
        {{"揽收"}, {"推迟", "无法", "不符合"}, Outcome::PickedUp},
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
        {{"已到"}, {"到店"}, Outcome::InTransit},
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
        // International mail between exchange offices, airlines and posts.
        {{"互换局"}, {}, Outcome::InTransit},
        {{"交换站"}, {}, Outcome::InTransit},
        {{"直封"}, {}, Outcome::InTransit},
        {{"封发"}, {}, Outcome::InTransit},
        {{"开拆"}, {}, Outcome::InTransit},
        {{"承运商"}, {}, Outcome::InTransit},
        {{"航空"}, {}, Outcome::InTransit},
        {{"飞机"}, {}, Outcome::InTransit},
        {{"起飞"}, {}, Outcome::InTransit},
        {{"落地"}, {}, Outcome::InTransit},
        {{"进港"}, {}, Outcome::InTransit},
        {{"出港"}, {}, Outcome::InTransit},
        {{"启运"}, {}, Outcome::InTransit},
        {{"寄达地"}, {}, Outcome::InTransit},
        {{"允许进口"}, {}, Outcome::InTransit},
    };
#undef QUILLO_NOT_DONE
#undef QUILLO_SENDER_SIDE
#undef QUILLO_NOT_AT_STATION
#undef QUILLO_NOT_ARRIVED
#undef QUILLO_TO_COME
#undef QUILLO_COURIER
#undef QUILLO_PICKED_UP
    return rules;
}

// Only with the switch on, and only these; the first row that holds decides.
// Each names the statuses it replaces, so the list can be reviewed row by row.
const std::vector<CorrectionText>& CorrectionTexts() {
    using R = RulesStatus;
    // The statuses that say the parcel is moving on or has arrived: what a
    // failure, a loss or a return must never be shown as.
#define QUILLO_PROGRESS \
    R::SignedFor, R::InTransit, R::OutForDelivery, R::AtLastBranch, R::AtDestination
    // A delivery that did not happen: "由于…" reads as a signer, "…到达…" as
    // transit, "失败签收" as an attempt, "…待派送" as the last branch.
#define QUILLO_FAILED                                                                           \
    "未投递成功", "未能投递", "投递不成功", "投递失败", "无法投递", "未妥投", "派送不成功",     \
        "派件不成功", "派送失败", "派件失败", "未能派送", "无法派送", "配送失败", "配送不成功", \
        "未派送成功", "未配送成功", "签收失败", "失败签收", "问题件", "疑难", "地址不详",       \
        "地址错误", "查无此人", "无人签收", "无法送达", "超时未签收", "约定新派送时间", "改约", \
        "留仓", "丢失", "遗失", "丢件", "破损", "损坏"
    // Wordings that name a failure next to an arrival, but that a delivered
    // text may also hold ("如联系不上快递员…").
#define QUILLO_HELD "滞留", "无人接听", "联系不上", "无法联系"
    // A parcel on its way back to the sender.
#define QUILLO_RETURN "退回", "退件", "退货", "原件返回", "返回寄件人", "退还寄件人", "退寄", "退运"
    // Wordings of a return that is only offered, not under way.
#define QUILLO_RETURN_OFFERED "如需", "可申请", "不退", "无理由"
    // A courier on the way to the receiver.
#define QUILLO_ATTEMPT                                                                          \
    "正在第", "次派件", "次派送", "正在派", "正在为您派", "为您配送", "正在投递", "正在配送",   \
        "派送中", "派件中", "投递中", "配送中", "开始派送", "开始配送", "安排投递", "安排派送", \
        "预派送"
    // A receiver who fetched the parcel from a station or locker.
#define QUILLO_COLLECTED                                                                   \
    "完成取件", "取件完成", "已取出", "取出签收", "已领取", "被领取", "已取走", "被取走", \
        "已到店取货", "取货成功"
    // A request or an instruction to sign, which "由…签收" reads as a signer.
#define QUILLO_ASKED_TO_SIGN                                                                      \
    "请", "签收时", "签收前", "前签收", "后签收", "准备签收", "方便签收", "以便签收", "便于签收", \
        "等待签收", "待签收", "未签收", "及时签收", "注意签收", "预约签收", "需本人", "须本人"
    // Customs holding a parcel: declared, inspected, waiting; not released.
#define QUILLO_CUSTOMS_HELD                                                                       \
    "海关查验", "查验中", "留存待验", "交海关", "进口海关", "出口海关", "扣留", "扣件", "清关中", \
        "正在清关", "办理清关", "清关手续", "等待清关", "待清关", "报关", "申报", "监管", \
        "海关清关", "补缴", "缴税", "税款", "海关检验"
    // A station or locker where the receiver fetches the parcel.
#define QUILLO_STATION                                                                            \
    "驿站", "快递柜", "智能柜", "自提柜", "丰巢", "代收点", "自提点", "提货点", "取件点", "兔喜", \
        "熊猫快收", "近邻宝", "速递易", "云柜", "喵站", "蜂站", "快递超市", "自提", "i邮箱", "门市", \
        "招领"
    // Waiting at the last branch for a courier.
#define QUILLO_AWAITING_COURIER \
    "待派送", "等待派送", "等待配送", "待配送", "分配最合适的快递员", "分配快递员", "分配配送员"
    static const std::vector<CorrectionText> corrections = {
        // Forwarding, often worded together with a return ("已退回/转寄").
        {{QUILLO_PROGRESS, R::Refused}, {"转寄", "改寄"}, {}, Outcome::Forwarded},
        // A return: rule 退回 gives 运输中; a return signed for by the sender
        // is a return all the same, and a refusal sent back is a return.
        {{QUILLO_PROGRESS, R::Refused},
         {QUILLO_RETURN},
         {QUILLO_RETURN_OFFERED},
         Outcome::Returned},
        {{QUILLO_PROGRESS, R::Refused},
         {"已返回"},
         {"快递员", "派件员", "业务员", "带回"},
         Outcome::Returned},
        // Refused: "拒收，由于…" reads as a signer, "…到达…拒收" as transit.
        {{QUILLO_PROGRESS}, {"拒收", "拒签"}, {QUILLO_IF}, Outcome::Refused},
        // A failed delivery, a loss or damage, outranking every progress rule.
        {{QUILLO_PROGRESS}, {QUILLO_FAILED}, {QUILLO_IF}, Outcome::Problem},
        {{R::InTransit, R::OutForDelivery, R::AtLastBranch, R::AtDestination},
         {QUILLO_HELD},
         {QUILLO_IF},
         Outcome::Problem},
        // Asked to sign, not signed: "由快递员派送，请您签收时当面验货".
        {{R::SignedFor}, {QUILLO_ASKED_TO_SIGN}, {QUILLO_SIGNED}, Outcome::Reread},
        // Customs holding a parcel that an arrival scan names.
        {{R::InTransit}, {QUILLO_CUSTOMS_HELD}, {"放行", "完成", "允许"}, Outcome::Customs},
        // A delivery attempt that also names an arrival ("快件已经到达 【长沙岳麓区】，
        // 业务员刘小军正在第2次派件"); a hub named 派送中心 is no attempt.
        {{R::InTransit}, {QUILLO_ATTEMPT}, {"中心", "即将", "准备"}, Outcome::OutForDelivery},
        // A receiver who fetched the parcel ("快件已到达…驿站，您已完成取件").
        {{R::InTransit}, {QUILLO_COLLECTED}, {"快递员", "揽"}, Outcome::Collected},
        // Arrived at a station or locker: the receiver fetches it.
        {{R::InTransit},
         {QUILLO_STATION},
         {"揽收", "揽件", "已收件", "寄件", "收件成功", "发往", "送往", "前往", "离开", "下一站",
          "转运", "中转"},
         Outcome::PickupPoint},
        // Arrived at the branch that delivers, waiting for a courier.
        {{R::InTransit},
         {QUILLO_AWAITING_COURIER},
         {"分拨中心", "转运中心", "集散中心", "处理中心", "分拣中心", "转运", "中转"},
         Outcome::AtLastBranch},
        {{R::InTransit}, {"到达顺丰店/站"}, {}, Outcome::AtLastBranch},
        // "到达目的地网点…，快件很快进行派送": rule 到达 replaces rule 很快进行派送.
        {{R::InTransit}, {"很快进行派送"}, {}, Outcome::AtDestination},
        // A platform's packing before any courier scan, which rule 已打包 takes
        // for a hub's.
        {{R::InTransit},
         {"包裹已打包", "订单已打包", "商品已打包", "打包完成", "已打包完成"},
         {"转运", "中转", "分拨", "中心", "集散", "发往", "已发出"},
         Outcome::AwaitingPickUp},
    };
#undef QUILLO_PROGRESS
#undef QUILLO_FAILED
#undef QUILLO_HELD
#undef QUILLO_RETURN
#undef QUILLO_RETURN_OFFERED
#undef QUILLO_ATTEMPT
#undef QUILLO_COLLECTED
#undef QUILLO_ASKED_TO_SIGN
#undef QUILLO_CUSTOMS_HELD
#undef QUILLO_STATION
#undef QUILLO_AWAITING_COURIER
    return corrections;
}

#undef QUILLO_SIGNED
#undef QUILLO_IF

}  // namespace quillo::engine::extended
