/*
 * Reads the text of a parcel scan by a small grammar of words and picks the one outcome it speaks
 * of. Read cuts the text into clauses, turns each clause into known words, pairs event words with
 * a mood, and looks the pair up in a table; the strongest outcome by rank wins. Parse builds the
 * word list, table and rank once from the built-in text, and they don't change afterwards.
 * Matching is done on GBK bytes, moving by whole characters.
 */
#include "engine/scan_grammar.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/table_text_lines.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

using extended::Outcome;

// Person words give no reading of their own. They still take their place in a clause, so a shorter
// event word at the start of a longer person word isn't read as an event.
enum class Kind { Event, MoodBefore, MoodAfter, Problem, Instruction, Cash, Door, Person };

struct Word {
    std::string gbk;
    Kind kind;
    std::string name;  // the event's or the mood's name
};

struct Grammar {
    std::vector<Word> words;                                          // longest first
    std::map<std::pair<std::string, std::string>, Outcome> readings;  // (event, mood)
    std::vector<Outcome> rank;                                        // strongest first
    std::vector<std::string> cashOnDelivery;                          // GBK
};

// An unknown name gives nothing, and Parse then leaves out the reading or rank entry that used it.
std::optional<Outcome> OutcomeNamed(std::string_view name) {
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
    };
    const auto found = names.find(name);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

// A line is "HEAD: WORDS"; HEAD is split into fields.
Grammar Parse(std::string_view text) {
    Grammar grammar;
    table_text::EachLine(text, [&grammar](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::vector<std::string> head = table_text::Fields(line.substr(0, colon));
        const std::vector<std::string> body = table_text::Fields(line.substr(colon + 1));
        if (head.empty()) return;
        const auto addWords = [&](Kind kind, const std::string& name) {
            for (const std::string& word : body)
                grammar.words.push_back({text::Gbk(word), kind, name});
        };
        const std::string& what = head[0];
        if (what == "event" && head.size() == 2) {
            addWords(Kind::Event, head[1]);
        } else if (what == "mood" && head.size() == 3) {
            addWords(head[2] == "after" ? Kind::MoodAfter : Kind::MoodBefore, head[1]);
        } else if (what == "reading" && head.size() == 3 && body.size() == 1) {
            if (const auto outcome = OutcomeNamed(body[0])) {
                grammar.readings[{head[1], head[2]}] = *outcome;
            }
        } else if (what == "problem") {
            addWords(Kind::Problem, {});
        } else if (what == "instruction") {
            addWords(Kind::Instruction, {});
        } else if (what == "person") {
            addWords(Kind::Person, {});
        } else if (what == "cash" && head.size() == 3) {
            // "cash" with two more fields lists phrases for WithoutCashOnDelivery, not words for
            // Read. This case must come before the plain "cash" one, which would otherwise take
            // the line.
            for (const std::string& word : body) grammar.cashOnDelivery.push_back(text::Gbk(word));
        } else if (what == "cash") {
            addWords(Kind::Cash, {});
        } else if (what == "by" && head.size() == 2 && head[1] == "door") {
            addWords(Kind::Door, {});
        } else if (what == "rank") {
            for (const std::string& name : body) {
                // The position in this list is the rank, and Read compares it with 3 and 4, so
                // moving, adding or dropping a name shifts what those limits cover.
                if (const auto outcome = OutcomeNamed(name)) grammar.rank.push_back(*outcome);
            }
        }
    });
    // Longest words first, so "取件成功" is one word and not "取件" and "成功";
    // a problem before a mood of the same word ("异常" names a problem whether
    // or not an event stands before it).
    std::stable_sort(grammar.words.begin(), grammar.words.end(), [](const Word& a, const Word& b) {
        // Sizes are in GBK bytes: "取件成功" is 8, "取件" is 4. Words that tie on both tests keep the
        // order of the grammar text, and Tokens takes the first that matches.
        if (a.gbk.size() != b.gbk.size()) return a.gbk.size() > b.gbk.size();
        return a.kind == Kind::Problem && b.kind != Kind::Problem;
    });
    return grammar;
}

const Grammar& TheGrammar() {
    // Built on first use and kept for the program's life; the tokens point into its words.
    static const Grammar grammar = Parse(ScanGrammar::BuiltInText());
    return grammar;
}

struct Token {
    const Word* word;
    std::size_t begin, end;  // bytes in the clause
};

// The words of one clause, left to right, each place taken by its longest word.
std::vector<Token> Tokens(const Grammar& grammar, std::string_view clause) {
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < clause.size();) {
        const Word* found = nullptr;
        for (const Word& word : grammar.words) {
            if (clause.compare(at, word.gbk.size(), word.gbk) == 0) {
                found = &word;
                break;
            }
        }
        if (found != nullptr) {
            tokens.push_back({found, at, at + found->gbk.size()});
            at += found->gbk.size();
        } else {
            // Steps over a whole character, so no match can begin on the second byte of a GBK one.
            at += text::CharLength(clause, at);
        }
    }
    return tokens;
}

// A mood belongs to the event word it touches ("无法揽收", "派送失败"); one
// character between them is already another reading ("未取退回").
constexpr std::size_t kMoodGapBytes = 0;

// Clauses end at punctuation and brackets (GBK and ASCII).
std::vector<std::string_view> Clauses(std::string_view text) {
    static const std::vector<std::string> separators = [] {
        std::vector<std::string> gbk;
        for (const char* mark : {"，", "。", "；", "！", "？", "（", "）", "、", "“", "”", "…"}) {
            gbk.push_back(text::Gbk(mark));
        }
        return gbk;
    }();
    std::vector<std::string_view> clauses;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = text::CharLength(text, at);
        bool cut = false;
        if (length == 1) {
            cut = std::string_view(",.;!?()").find(text[at]) != std::string_view::npos;
        } else {
            for (const std::string& mark : separators) {
                if (text.compare(at, mark.size(), mark) == 0) cut = true;
            }
        }
        if (cut) {
            // Two marks in a row leave no empty clause. The views point into the caller's text and
            // are valid only as long as it is.
            if (at > start) clauses.push_back(text.substr(start, at - start));
            start = at + length;
        }
        at += length;
    }
    if (start < text.size()) clauses.push_back(text.substr(start));
    return clauses;
}

// 0 is the strongest. An outcome missing from the rank gets the list's size and so is weaker than
// every listed one.
std::size_t RankOf(const Grammar& grammar, Outcome outcome) {
    const auto found = std::find(grammar.rank.begin(), grammar.rank.end(), outcome);
    return static_cast<std::size_t>(found - grammar.rank.begin());
}

}  // namespace

std::string ScanGrammar::WithoutCashOnDelivery(std::string_view text) {
    std::string out(text);
    static const std::string kPayment = text::Gbk("货款");
    // The phrases are replaced in the grammar's order, each in the text the earlier ones left.
    for (const std::string& word : TheGrammar().cashOnDelivery) {
        if (text::Contains(out, word)) out = text::ReplaceAll(out, word, kPayment);
    }
    return out;
}

GrammarReading ScanGrammar::Read(std::string_view simplified) {
    const Grammar& grammar = TheGrammar();
    std::vector<Outcome> readings;
    bool resumed = false;
    for (const std::string_view clause : Clauses(simplified)) {
        const std::vector<Token> tokens = Tokens(grammar, clause);
        const auto has = [&tokens](Kind kind) {
            return std::any_of(tokens.begin(), tokens.end(),
                               [kind](const Token& t) { return t.word->kind == kind; });
        };
        // Drops the clause whole, with its problem words; the other clauses still count.
        if (has(Kind::Instruction)) continue;
        const bool atTheDoor = has(Kind::Door);
        const bool problem = has(Kind::Problem);
        bool planned = false;  // a request or a forecast holds to the clause's end
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const Token& token = tokens[i];
            const Token* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
            if (token.word->kind == Kind::MoodBefore && token.word->name == "planned") {
                // Covers the events after this word in the clause, not those before it.
                planned = true;
            }
            if (token.word->kind == Kind::Cash && next != nullptr && next->begin == token.end &&
                (next->word->kind == Kind::Event || next->word->kind == Kind::Problem)) {
                continue;  // "代收退货": cash on delivery, no station
            }
            std::string event;
            if (token.word->kind == Kind::Event) {
                event = token.word->name;
            } else if (token.word->kind == Kind::Cash) {
                event = "station";
            } else {
                continue;
            }
            std::string mood = planned ? "planned" : "done";
            // A mood that touches the event overrides "planned", and one after the event overrides
            // one before. In "派送失败" the event ends at byte 4, where the mood begins, a gap of 0;
            // in "未取退回" the two bytes of "取" lie between, so the mood isn't taken. Tokens are in
            // order and never overlap, so the subtraction can't go below zero.
            if (i > 0 && tokens[i - 1].word->kind == Kind::MoodBefore &&
                token.begin - tokens[i - 1].end <= kMoodGapBytes) {
                mood = tokens[i - 1].word->name;
            }
            if (next != nullptr && next->word->kind == Kind::MoodAfter &&
                next->begin - token.end <= kMoodGapBytes) {
                mood = next->word->name;
            }
            const auto found = grammar.readings.find({event, mood});
            // A pair the table lacks says nothing: the event is passed over, without falling back
            // to "done".
            if (found == grammar.readings.end()) continue;
            Outcome outcome = found->second;
            // With a door word anywhere in the clause, a pickup-point reading becomes a delivery.
            if (outcome == Outcome::PickupPoint && atTheDoor) outcome = Outcome::Delivered;
            if (mood == "resumed") resumed = true;
            readings.push_back(outcome);
        }
        // Added once per clause, whatever its events said; rank decides between them.
        if (problem) readings.push_back(Outcome::Problem);
    }
    // A text that goes on after a hiccup ("车辆故障，后续配送中") is moving
    // again, wherever it is.
    if (resumed) {
        // Ranks 0, 1 and 2 stay. Weaker readings give way to InTransit, which is added next and
        // then has to compete with those that stayed.
        std::erase_if(readings,
                      [&grammar](Outcome outcome) { return RankOf(grammar, outcome) >= 3; });
        readings.push_back(Outcome::InTransit);
    }
    GrammarReading reading;
    for (const Outcome outcome : readings) {
        if (!reading.outcome || RankOf(grammar, outcome) < RankOf(grammar, *reading.outcome)) {
            reading.outcome = outcome;
        }
    }
    // With no reading the outcome stays empty and `decisive` keeps its default. Otherwise ranks 0
    // to 3 are decisive, and so is whatever outcome a resumed text ends with.
    if (reading.outcome) {
        reading.decisive = resumed || RankOf(grammar, *reading.outcome) < 4;
    }
    return reading;
}

}  // namespace quillo::engine
