#include "engine/extended_status_rules.h"

#include <algorithm>
#include <vector>

#include "engine/extended_status_texts.h"
#include "engine/scan_grammar.h"
#include "engine/status_families.h"
#include "engine/waybill_columns.h"
#include "text/gbk_text.h"
#include "text/simplified_script.h"

namespace quillo::engine {
namespace {

using extended::CorrectionText;
using extended::CorrectionTexts;
using extended::Outcome;
using extended::RulesStatus;
using extended::RuleText;
using extended::RuleTexts;
using text::Gbk;

struct Rule {
    std::vector<std::string> allOf;
    std::vector<std::string> noneOf;
    std::vector<std::string> anyOf;  // empty: no such check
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
        case Outcome::AtDestination:
            return {&s.atDestination, kColourRed, true};
        case Outcome::AwaitingPickUp:
            return {&x.awaitingPickUp, kColourAwaitingPickUp, false};
        case Outcome::PickedUp:
            return {&s.inTransit, kColourPurple, false};
        case Outcome::InTransit:
            return {&s.inTransit, kColourBlack, false};
        case Outcome::Reread:
            return {};
    }
    return {};
}

const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> converted;
        converted.reserve(RuleTexts().size());
        for (const RuleText& text : RuleTexts()) {
            Rule rule;
            for (const std::string& keyword : text.allOf) rule.allOf.push_back(Gbk(keyword));
            for (const std::string& keyword : text.noneOf) rule.noneOf.push_back(Gbk(keyword));
            for (const std::string& keyword : text.anyOf) rule.anyOf.push_back(Gbk(keyword));
            rule.result = ResultOf(text.outcome);
            converted.push_back(std::move(rule));
        }
        return converted;
    }();
    return rules;
}

struct CorrectionRow {
    std::vector<const std::string*> overrides;
    std::vector<std::string> anyOf;
    std::vector<std::string> noneOf;
    bool reread = false;  // the extended rules read the text instead
    ExtendedMatch result;
};

const std::string& StatusOf(RulesStatus status) {
    const TrackStatusTexts& s = TrackStatus();
    switch (status) {
        case RulesStatus::SignedFor:
            return s.signedFor;
        case RulesStatus::InTransit:
            return s.inTransit;
        case RulesStatus::OutForDelivery:
            return s.outForDelivery;
        case RulesStatus::AtLastBranch:
            return s.atLastBranch;
        case RulesStatus::AtDestination:
            return s.atDestination;
        case RulesStatus::Refused:
            return s.refused;
    }
    return s.inTransit;
}

const std::vector<CorrectionRow>& Corrections() {
    static const std::vector<CorrectionRow> corrections = [] {
        std::vector<CorrectionRow> converted;
        converted.reserve(CorrectionTexts().size());
        for (const CorrectionText& text : CorrectionTexts()) {
            CorrectionRow correction;
            for (const RulesStatus status : text.overrides) {
                correction.overrides.push_back(&StatusOf(status));
            }
            for (const std::string& keyword : text.anyOf) correction.anyOf.push_back(Gbk(keyword));
            for (const std::string& keyword : text.noneOf) correction.noneOf.push_back(Gbk(keyword));
            correction.reread = text.outcome == Outcome::Reread;
            correction.result = ResultOf(text.outcome);
            converted.push_back(std::move(correction));
        }
        return converted;
    }();
    return corrections;
}

bool ContainsAny(std::string_view content, const std::vector<std::string>& keywords) {
    for (const std::string& keyword : keywords) {
        if (text::Contains(content, keyword)) return true;
    }
    return false;
}

bool IsException(const std::string& status) {
    return StatusFamilies::Of(status) == StatusFamily::Exception;
}

std::string NoticeOf(const StatusInput& input) {
    return StatusRules::ArrivalNotice(input.carrierName, input.waybillNumber, input.latestTime,
                                      input.latestContent);
}

// A parcel that needs a person: drawn in the 异常 colour, told in the
// exceptions' notice box (once per reading, whichever rules matched).
void CommitException(QueryHost& host, const StatusInput& input) {
    host.SetRowColour(input.rowIndex, kColourException, kColourDefault);
    host.AppendExceptionNotice(NoticeOf(input));
}

void Commit(QueryHost& host, const StatusInput& input, const ExtendedMatch& match) {
    if (IsException(*match.status)) {
        CommitException(host, input);
        return;
    }
    host.SetRowColour(input.rowIndex, match.colour, kColourDefault);
    if (match.notice) host.AppendArrivalNotice(NoticeOf(input));
}

// The status rules' calls passed on as they come, except their arrival
// notices, which wait until the status they lead to is known. The rules read
// the text in simplified script; the notices they lead to carry the text as
// the service gave it (`notice`).
class HeldNotices : public QueryHost {
public:
    HeldNotices(QueryHost& host, std::string notice) : host_(host), notice_(std::move(notice)) {}
    int RowCount() override { return host_.RowCount(); }
    std::string GetCell(int row, int column) override { return host_.GetCell(row, column); }
    void SetCell(int row, int column, const std::string& text) override {
        host_.SetCell(row, column, text);
    }
    void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) override {
        host_.SetRowColour(row, textColour, background);
    }
    void AppendArrivalNotice(const std::string&) override { ++held_; }
    ResultObserver* Observer() override { return host_.Observer(); }

    void PassOn() {
        for (int i = 0; i < held_; ++i) host_.AppendArrivalNotice(notice_);
    }

private:
    QueryHost& host_;
    std::string notice_;
    int held_ = 0;
};

bool Holds(const Rule& rule, std::string_view content) {
    for (const std::string& keyword : rule.allOf) {
        if (!text::Contains(content, keyword)) return false;
    }
    for (const std::string& keyword : rule.noneOf) {
        if (text::Contains(content, keyword)) return false;
    }
    return rule.anyOf.empty() || ContainsAny(content, rule.anyOf);
}

bool Overrides(const CorrectionRow& correction, std::string_view given) {
    for (const std::string* status : correction.overrides) {
        if (given == *status) return true;
    }
    return false;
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
    const auto add = [&statuses](const std::string* status) {
        if (status != nullptr &&
            std::find(statuses.begin(), statuses.end(), *status) == statuses.end()) {
            statuses.push_back(*status);
        }
    };
    for (const Rule& rule : Rules()) add(rule.result.status);
    for (const CorrectionRow& correction : Corrections()) add(correction.result.status);
    return statuses;
}

std::optional<ExtendedMatch> ExtendedStatusRules::Correction(std::string_view content,
                                                             std::string_view given) {
    if (given.empty()) return std::nullopt;
    for (const CorrectionRow& correction : Corrections()) {
        if (Overrides(correction, given) && ContainsAny(content, correction.anyOf) &&
            !ContainsAny(content, correction.noneOf)) {
            return correction.reread ? Match(content) : correction.result;
        }
    }
    return std::nullopt;
}

namespace {

std::string CommitMatch(QueryHost& host, const StatusInput& input, const ExtendedMatch& match) {
    if (match.status == nullptr) return {};
    Commit(host, input, match);
    return *match.status;
}

// The extended rules on `simplified`, the latest content in simplified script;
// where none holds, the grammar's reading.
std::string ApplyTo(QueryHost& host, const StatusInput& input, std::string_view simplified) {
    ExtendedMatch match = ExtendedStatusRules::Match(simplified);
    if (match.status == nullptr) {
        const GrammarReading reading = ScanGrammar::Read(simplified);
        if (reading.outcome) match = ResultOf(*reading.outcome);
    }
    return CommitMatch(host, input, match);
}

}  // namespace

std::string ExtendedStatusRules::Apply(QueryHost& host, const StatusInput& input) {
    return ApplyTo(host, input,
                   ScanGrammar::WithoutCashOnDelivery(text::ToSimplifiedScriptGbk(input.latestContent)));
}

std::string ExtendedStatusRules::ApplyWithStatusRules(QueryHost& host, const StatusInput& input) {
    // Traditional script is read as simplified; cells and notices keep the
    // text as it came.
    const std::string simplified =
        ScanGrammar::WithoutCashOnDelivery(text::ToSimplifiedScriptGbk(input.latestContent));
    // A failure, loss, refusal, return or forwarding the grammar reads (or a
    // delivery resumed after one) decides over every keyword.
    // When it agrees with the status rules, their colours and notices stay.
    const std::string& given = StatusRules::Status(simplified);
    const GrammarReading grammar = ScanGrammar::Read(simplified);
    if (grammar.decisive) {
        const ExtendedMatch match = ResultOf(*grammar.outcome);
        if (*match.status != given) return CommitMatch(host, input, match);
    }
    StatusInput reading = input;
    reading.latestContent = simplified;
    if (given.empty()) return ApplyTo(host, input, simplified);
    const std::optional<ExtendedMatch> correction = Correction(simplified, given);
    if (!correction) {
        // The status rules' colours and notices, unless their status is an
        // exception: then the exception's colour and notice instead.
        HeldNotices held(host, NoticeOf(input));
        std::string status = StatusRules::Apply(held, reading);
        if (IsException(status)) {
            CommitException(host, input);
        } else {
            held.PassOn();
        }
        return status;
    }
    if (correction->status == nullptr) return {};
    Commit(host, input, *correction);
    return *correction->status;
}

}  // namespace quillo::engine
