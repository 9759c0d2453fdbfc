/*
 * Turns the built-in rules text into the two tables the extended rules match against, the rules
 * and the corrections. Parse goes over the text twice: the first pass gathers the named word
 * lists, the second reads the rule and correct lines, so a line may name a list written below it.
 * PartsOf cuts such a line at its bars and Expand puts the lists' words in place of their names. A
 * line that does not fit its form is skipped without a report. Parsing happens once, at the first
 * call of either accessor, and both then return references into the same kept tables.
 */
#include "engine/extended_status_texts.h"

#include <map>
#include <optional>

#include "engine/table_text_lines.h"

namespace quillo::engine::extended {
namespace {

std::optional<Outcome> OutcomeNamed(std::string_view name) {
    // The keys are views of string literals, which outlive the map.
    static const std::map<std::string_view, Outcome> names = {
        {"Refused", Outcome::Refused},
        {"Forwarded", Outcome::Forwarded},
        {"Returned", Outcome::Returned},
        {"Problem", Outcome::Problem},
        {"Customs", Outcome::Customs},
        {"Collected", Outcome::Collected},
        {"PickupPoint", Outcome::PickupPoint},
        {"Delivered", Outcome::Delivered},
        {"OutForDelivery", Outcome::OutForDelivery},
        {"AtLastBranch", Outcome::AtLastBranch},
        {"AtDestination", Outcome::AtDestination},
        {"AwaitingPickUp", Outcome::AwaitingPickUp},
        {"PickedUp", Outcome::PickedUp},
        {"InTransit", Outcome::InTransit},
        {"Reread", Outcome::Reread},
    };
    const auto found = names.find(name);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

// Names such as InTransit also stand in OutcomeNamed: there they say what a line gives, here which
// status it replaces.
std::optional<RulesStatus> StatusNamed(std::string_view name) {
    static const std::map<std::string_view, RulesStatus> names = {
        {"SignedFor", RulesStatus::SignedFor},
        {"InTransit", RulesStatus::InTransit},
        {"OutForDelivery", RulesStatus::OutForDelivery},
        {"AtLastBranch", RulesStatus::AtLastBranch},
        {"AtDestination", RulesStatus::AtDestination},
        {"Refused", RulesStatus::Refused},
    };
    const auto found = names.find(name);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

using Lists = std::map<std::string, std::vector<std::string>, std::less<>>;

// The words of `fields`, each @NAME replaced by its list (lists may name
// lists).
void Expand(const Lists& lists, const std::vector<std::string>& fields,
            std::vector<std::string>& words, int depth = 0) {
    for (const std::string& field : fields) {
        if (field.size() > 1 && field[0] == '@') {
            const auto found = lists.find(std::string_view(field).substr(1));
            // The depth limit ends lists that name each other in a circle: reached through a field
            // @a, a list a holding x and @a adds x eight times and stops. An unknown list name
            // adds no words.
            if (found != lists.end() && depth < 8) Expand(lists, found->second, words, depth + 1);
        } else {
            words.push_back(field);
        }
    }
}

// A line's parts after its colon: the first part, then "none …" and "any …".
struct Parts {
    std::vector<std::string> first, none, any;
};

// Parts with the fields [a, b], [none, c] and [any, d] give first = a, b, none = c and any = d.
Parts PartsOf(const Lists& lists, std::string_view body) {
    Parts parts;
    bool first = true;
    while (true) {
        const std::size_t bar = body.find('|');
        std::vector<std::string> fields = table_text::Fields(body.substr(0, bar));
        std::vector<std::string>* into = &parts.first;
        if (!first && !fields.empty()) {
            // The marker word is erased so that it never becomes a keyword; a later part with any
            // other marker is dropped whole.
            into = fields[0] == "none" ? &parts.none : fields[0] == "any" ? &parts.any : nullptr;
            fields.erase(fields.begin());
        } else if (first && !fields.empty() && fields[0] == "any") {
            into = &parts.any;
            fields.erase(fields.begin());
        }
        if (into != nullptr) Expand(lists, fields, *into);
        first = false;
        if (bar == std::string_view::npos) break;
        body.remove_prefix(bar + 1);
    }
    return parts;
}

struct Tables {
    std::vector<RuleText> rules;
    std::vector<CorrectionText> corrections;
};

Tables Parse(std::string_view text) {
    Lists lists;
    table_text::EachLine(text, [&lists](std::string_view line) {
        const std::size_t colon = line.find(':');
        const std::vector<std::string> head = table_text::Fields(line.substr(0, colon));
        if (colon != std::string_view::npos && head.size() == 2 && head[0] == "list") {
            // Words are stored unexpanded, since a list they name may come later; a repeated list
            // name replaces the earlier list.
            lists[head[1]] = table_text::Fields(line.substr(colon + 1));
        }
    });
    Tables tables;
    table_text::EachLine(text, [&lists, &tables](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::vector<std::string> head = table_text::Fields(line.substr(0, colon));
        if (head.size() < 2) return;
        const std::optional<Outcome> outcome = OutcomeNamed(head[1]);
        if (!outcome) return;
        const Parts parts = PartsOf(lists, line.substr(colon + 1));
        // A rule needs at least one word in its first part, so one that opens with "any" is
        // dropped.
        if (head[0] == "rule" && head.size() == 2 && !parts.first.empty()) {
            // Filled by position: noneOf comes before anyOf here but after it in CorrectionText,
            // and a swap would still compile.
            tables.rules.push_back({parts.first, parts.none, *outcome, parts.any});
        } else if (head[0] == "correct" && head.size() > 3 && head[2] == "for") {
            std::vector<std::string> names;
            Expand(lists, {head.begin() + 3, head.end()}, names);
            CorrectionText correction{{}, parts.any, parts.none, *outcome};
            for (const std::string& name : names) {
                // Unknown status names are left out, while the correction itself is still added.
                if (const auto status = StatusNamed(name)) correction.overrides.push_back(*status);
            }
            tables.corrections.push_back(std::move(correction));
        }
    });
    return tables;
}

const Tables& TheTables() {
    // Initialised once even when threads race to the first call.
    static const Tables tables = Parse(BuiltInRulesText());
    return tables;
}

}  // namespace

const std::vector<RuleText>& RuleTexts() { return TheTables().rules; }

const std::vector<CorrectionText>& CorrectionTexts() { return TheTables().corrections; }

}  // namespace quillo::engine::extended
