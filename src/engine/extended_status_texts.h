// The word tables of the extended status rules, as written (UTF-8) in
// data/extended_status_rules.txt and built into the program: the rules tried
// in order and the corrections of known misreads. The matching lives in
// extended_status_rules.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillo::engine::extended {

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
    AtDestination,   // 已到达最后目的网点, red, notice
    AwaitingPickUp,  // 待揽收
    PickedUp,        // 运输中, purple
    InTransit,       // 运输中, black
    // Corrections only: the status rules' reading is dropped and the text is
    // read by the extended rules instead (no status when none of them holds).
    Reread,
};

// One rule as written: the text must contain every keyword of `allOf`, none
// of `noneOf` and, when `anyOf` is not empty, at least one keyword of `anyOf`.
struct RuleText {
    std::vector<std::string> allOf;
    std::vector<std::string> noneOf;
    Outcome outcome;
    std::vector<std::string> anyOf = {};
};

// The rules in the order they are tried; the first that holds decides.
const std::vector<RuleText>& RuleTexts();

// The statuses of the status rules that a correction may replace.
enum class RulesStatus {
    SignedFor,
    InTransit,
    OutForDelivery,
    AtLastBranch,
    AtDestination,
    Refused
};

// A known misread of the status rules: when they give one of `overrides` and
// the text contains any keyword of `anyOf` and none of `noneOf`, the status is
// `outcome` instead.
struct CorrectionText {
    std::vector<RulesStatus> overrides;
    std::vector<std::string> anyOf;
    std::vector<std::string> noneOf;
    Outcome outcome;
};

// Only with the switch on, and only these; the first row that holds decides.
const std::vector<CorrectionText>& CorrectionTexts();

// The tables as written (UTF-8), data/extended_status_rules.txt.
std::string_view BuiltInRulesText();

}  // namespace quillo::engine::extended
