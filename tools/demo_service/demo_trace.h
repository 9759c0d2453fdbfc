// Synthetic tracking answers: for any waybill number a trace that is always
// the same for that number, drawn from realistic scan texts so that every
// status and row colour occurs across numbers. All texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::demo {

struct DemoTraceRecord {
    std::string time;     // "YYYY-MM-DD HH:MM:SS"
    std::string content;
};

// A kind of latest scan: the status and row colour the window should show
// for it. `colour` is a COLORREF (0x00BBGGRR); none when no status rule
// holds and the row keeps its colour.
struct DemoScenario {
    std::string contentTemplate;  // with {branch}, {branch2}, {courier}, {phone}
    std::string status;           // "" when no rule holds
    std::optional<std::uint32_t> colour;
};
const std::vector<DemoScenario>& DemoScenarios();

// Places and people the templates are filled with.
const std::vector<std::string>& DemoBranches();
const std::vector<std::string>& DemoCouriers();

// Carrier codes the answers use: the sixteen the window knows and one it
// does not ("debang").
const std::vector<std::string>& DemoCarrierCodes();

struct DemoTrace {
    bool known = true;               // false: result_code 1
    bool resultCodeAsNumber = false; // result_code 0 as a number rather than "0"
    std::string carrierCode;
    int scenario = -1;               // index into DemoScenarios(); -1 with no records
    std::vector<DemoTraceRecord> records;  // latest first
};

// The trace for `number`, seeded by a stable hash of its bytes.
DemoTrace SyntheticTrace(std::string_view number);

// The JSON answer body (UTF-8) for a trace.
std::string AnswerBody(std::string_view number, const DemoTrace& trace);

// A handful of sample numbers: one for each status and colour the answers
// can give (each with at least two records), then one unknown number. Stable.
std::vector<std::string> DemoNumbers();

// Scan wordings the status rules leave without a status and only the
// extended status recognition classifies. `status` and `colour` are what the
// window shows with its switch "扩展状态识别" on; with it off the status is
// empty and the row keeps its colour.
const std::vector<DemoScenario>& ExtendedDemoScenarios();

// Numbers the service answers with these wordings when it runs with extended
// wordings on: "KZ" followed by digits. Any other number is answered exactly
// as without them.
bool IsExtendedDemoNumber(std::string_view number);
// The trace of such a number: its latest record is one of the extended
// scenarios (`scenario` indexes ExtendedDemoScenarios()).
DemoTrace ExtendedTrace(std::string_view number);
// One "KZ" number for each extended scenario, in scenario order. Stable.
std::vector<std::string> ExtendedDemoNumbers();

// Stable 64-bit hash of a byte string (FNV-1a, then mixed).
std::uint64_t StableHash(std::string_view bytes);

}  // namespace quillo::demo
