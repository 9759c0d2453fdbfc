#include "engine/service_state_rules.h"

#include <map>

#include "engine/extended_status_rules.h"
#include "engine/services/registry.h"
#include "engine/waybill_columns.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using text::Gbk;

using Kind = StateKind;

struct Own {
    std::string pickedUp = Gbk("已揽收");
    std::string difficult = Gbk("疑难");
    std::string problemParcel = Gbk("问题件");
    std::string noContact = Gbk("无法联系");
    std::string badAddress = Gbk("地址不详");
};

const Own& OwnTexts() {
    static const Own own;
    return own;
}

StateStatus Resolve(Kind kind) {
    const TrackStatusTexts& s = TrackStatus();
    const ExtendedStatusTexts& x = ExtendedStatus();
    const Own& o = OwnTexts();
    switch (kind) {
        case Kind::Unknown: break;
        case Kind::PickedUp: return {&o.pickedUp, kColourPurple, false, false};
        case Kind::AwaitingPickUp: return {&x.awaitingPickUp, kColourAwaitingPickUp, false, false};
        case Kind::InTransit: return {&s.inTransit, kColourBlack, false, false};
        case Kind::OutForDelivery: return {&s.outForDelivery, kColourRed, true, false};
        case Kind::PickupPoint: return {&x.pickupPoint, kColourPickupPoint, true, false};
        case Kind::Signed: return {&s.signedFor, kColourBlue, false, true};
        case Kind::Refused: return {&s.refused, kColourBlack, false, false};
        case Kind::Problem: return {&s.deliveryProblem, kColourRed, true, false};
        case Kind::Returned: return {&x.returned, kColourReturned, false, false};
        case Kind::Forwarded: return {&x.forwarded, kColourForwarded, false, false};
        case Kind::Customs: return {&x.customs, kColourCustoms, false, false};
        case Kind::Difficult: return {&o.difficult, kColourRed, false, false};
        case Kind::ProblemParcel: return {&o.problemParcel, kColourRed, false, false};
        case Kind::NoContact: return {&o.noContact, kColourRed, false, false};
        case Kind::BadAddress: return {&o.badAddress, kColourRed, false, false};
    }
    return {};
}

bool ParseState(std::string_view text, int& value) {
    text = std::string_view(text.data(), text.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 6) return false;
    int parsed = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    value = parsed;
    return true;
}

}  // namespace

StateStatus ServiceStateRules::Status(ServiceKind kind, std::string_view state) {
    int code = 0;
    if (!ParseState(state, code)) return {};
    const StateEntry* entry = ServiceRegistry::Of(kind).State(code);
    if (entry == nullptr) return {};
    StateStatus status = Resolve(entry->kind);
    status.final = entry->final;
    status.coarse = entry->coarse;
    return status;
}

std::string ServiceStateRules::Apply(QueryHost& host, ServiceKind kind, std::string_view state,
                                     const StatusInput& input) {
    const StateStatus status = Status(kind, state);
    if (status.status == nullptr) return {};
    host.SetRowColour(input.rowIndex, status.colour, kColourDefault);
    if (status.notice) {
        host.AppendArrivalNotice(StatusRules::ArrivalNotice(
            input.carrierName, input.waybillNumber, input.latestTime, input.latestContent));
    }
    return *status.status;
}

std::vector<std::string> ServiceStateRules::OwnStatuses() {
    const Own& o = OwnTexts();
    return {o.pickedUp, o.difficult, o.problemParcel, o.noContact, o.badAddress};
}

}  // namespace quillo::engine
