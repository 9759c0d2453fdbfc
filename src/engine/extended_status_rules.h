// Extended status recognition: classifies the scan texts that the status
// rules leave without a status (pickup points and lockers, attempts worded
// differently, deliveries, failures and losses, returns, forwarding,
// pick-ups, plain transit and international mail, waiting for pick-up, order
// stages, customs), and corrects a list of the status rules' known misreads:
// a failure, loss, refusal or return shown as moving on or as 已签收, a
// request to sign shown as 已签收, an attempt, a fetched parcel, customs, a
// station or the last branch shown as 运输中. A switch in the settings panel
// turns it on; with it off nothing here runs. Under it a text in traditional
// script is read as its simplified text (text/simplified_script.h); cells and
// notices keep the text as the service gave it.
//
// Under this reading a parcel of the 异常 family (签收异常, 拒绝签收, 退回 …,
// whichever rules gave it) is drawn in the family's own colour
// (kColourException) and told once in the exceptions' notice box
// (QueryHost::AppendExceptionNotice), never among the arrival notices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/query_host.h"
#include "engine/status_rules.h"

namespace quillo::engine {

// The statuses that only the extended rules give (GBK) and their row colours
// (COLORREF, 0x00BBGGRR), each dark enough to read on white.
struct ExtendedStatusTexts {
    std::string pickupPoint;     // 待取件: at a pickup point or locker, the receiver fetches it
    std::string returned;        // 退回: on its way back to the sender
    std::string forwarded;       // 转寄: sent on to another address or number
    std::string awaitingPickUp;  // 待揽收: ordered, not yet picked up from the sender
    std::string customs;         // 清关中: held for customs clearance
};
const ExtendedStatusTexts& ExtendedStatus();

inline constexpr std::uint32_t kColourPickupPoint = 0x0066CC;     // dark orange
inline constexpr std::uint32_t kColourReturned = 0x13458B;        // brown
inline constexpr std::uint32_t kColourForwarded = 0x808000;       // teal
inline constexpr std::uint32_t kColourAwaitingPickUp = 0x707070;  // grey
inline constexpr std::uint32_t kColourCustoms = 0x006400;         // dark green

// What the first matching extended rule gives.
struct ExtendedMatch {
    const std::string* status = nullptr;  // null when no rule holds
    std::uint32_t colour = 0;
    bool notice = false;
};

class ExtendedStatusRules {
public:
    // The first rule, in table order, that holds for `content` (GBK).
    static ExtendedMatch Match(std::string_view content);

    // The extended rules on the latest content: the first rule that holds
    // gives the status, sets the row's text colour once and, for a notice
    // rule, appends one ArrivalNotice; an exception gets the 异常 colour and
    // one exception notice instead. Returns the empty text when no rule
    // holds (nothing is touched then).
    static std::string Apply(QueryHost& host, const StatusInput& input);

    // Every status some extended rule can give, each once, in table order (GBK).
    static std::vector<std::string> Statuses();

    // The correction of `given`, the status the status rules give
    // `content` (GBK); nothing when none of the corrections holds. A
    // correction that drops the status rules' reading for the extended rules'
    // own (a request to sign read as signed) may leave no status at all.
    static std::optional<ExtendedMatch> Correction(std::string_view content,
                                                   std::string_view given);

    // The whole reading with the switch on: a text the status rules leave
    // empty goes to the extended rules (Apply); a status they give stays as
    // they give it (StatusRules::Apply, colours and notices included) unless
    // a correction holds, which then sets the row's text colour once and, for
    // a notice status, appends one ArrivalNotice (a correction to no status
    // touches nothing and returns the empty text). When the status is an
    // exception, the status rules' colours are followed by the 异常 colour and
    // their arrival notices give way to one exception notice.
    static std::string ApplyWithStatusRules(QueryHost& host, const StatusInput& input);
};

}  // namespace quillo::engine
