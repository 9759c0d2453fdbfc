// The grammar of a scan text (data/scan_grammar.txt, built into the program):
// events (揽收, 派送, 签收, 退回 …), the moods written beside them (failed,
// planned, resumed), the problems a clause names and who takes the parcel
// in. Read by the extended status recognition on the text in simplified
// script; the rules of the table stay words in the data file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/extended_status_texts.h"

namespace quillo::engine {

struct GrammarReading {
    std::optional<extended::Outcome> outcome;  // none: the grammar reads nothing
    // A failure, loss, refusal, return or forwarding, or a delivery resumed
    // after a hiccup: decides over every other reading of the text.
    bool decisive = false;
};

class ScanGrammar {
public:
    // The reading of `simplified` (GBK, simplified script).
    static GrammarReading Read(std::string_view simplified);

    // `text` (GBK) with each cash-on-delivery word ("代收货款") written as
    // "货款", so that no reading takes its 代收 for a station.
    static std::string WithoutCashOnDelivery(std::string_view text);

    // The grammar as written (UTF-8), data/scan_grammar.txt.
    static std::string_view BuiltInText();
};

}  // namespace quillo::engine
