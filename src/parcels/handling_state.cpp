/*
 * Keeps track of how far a problem parcel has been dealt with, and decides when one marked done
 * has to show again. Marking done goes with a signature of the problem at that time;
 * EffectiveHandling compares it with the present one, and ShownAmongProblems builds on that
 * answer. The remaining functions check entry times and follow-up days given as text.
 */
#include "parcels/handling_state.h"

#include <array>

#include "text/gbk_text.h"
#include "text/scan_time.h"

namespace quillo::parcels {

const std::string& HandlingName(Handling handling) {
    static const std::array<std::string, 3> names = {text::Gbk("待处理"), text::Gbk("已联系"),
                                                     text::Gbk("已处理")};
    return names[static_cast<std::size_t>(handling)];
}

std::string_view HandlingCode(Handling handling) {
    switch (handling) {
        case Handling::Pending:
            return "pending";
        case Handling::Contacted:
            return "contacted";
        case Handling::Done:
            return "done";
    }
    // Reached only for a value outside the enum; the answer agrees with HandlingFromCode, which
    // reads unknown codes as Pending.
    return "pending";
}

Handling HandlingFromCode(std::string_view code) {
    if (code == "contacted") return Handling::Contacted;
    if (code == "done") return Handling::Done;
    return Handling::Pending;
}

// UpdateOverdue gives "1|" and the scan time, no kind gives "-|" and the time. The enum's number
// is part of the text, so reordering ExceptionKind would make kept signatures stop matching.
std::string ProblemSignature(std::optional<ExceptionKind> kind, std::string_view lastTime) {
    std::string signature = kind ? std::to_string(static_cast<int>(*kind)) : std::string("-");
    signature += '|';
    signature += lastTime;
    return signature;
}

Handling EffectiveHandling(std::string_view code, std::string_view signature,
                           std::optional<ExceptionKind> kindNow, std::string_view lastTimeNow) {
    const Handling kept = HandlingFromCode(code);
    // Only Done depends on the signature; Contacted survives new scans and a change of kind.
    if (kept != Handling::Done) return kept;
    // Done with a parcel that has no problem now: it stays done.
    if (!kindNow) return Handling::Done;
    // A new scan time or another kind changes the signature, which brings the parcel back as
    // Pending.
    return signature == ProblemSignature(kindNow, lastTimeNow) ? Handling::Done
                                                               : Handling::Pending;
}

bool ShownAmongProblems(const ParcelTimeline& parcel, std::int64_t now,
                        const ExceptionLimits& limits, std::string_view code,
                        std::string_view signature) {
    const std::optional<ExceptionKind> kind = ExceptionOf(parcel, now, limits);
    // A failed query has no kind, so once it is Done it stays hidden whatever its signature.
    if (!kind && FamilyOf(parcel.row) != engine::StatusFamily::Failed) return false;
    return EffectiveHandling(code, signature, kind, parcel.row.lastTime) != Handling::Done;
}

std::int64_t EnteredKey(std::string_view enteredAt) {
    // These checks keep std::stoll from throwing: at least one digit, nothing but digits, and 12
    // of them always fit.
    if (enteredAt.empty() || enteredAt.size() > 12 ||
        enteredAt.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    return text::LocalWallClockKey(std::stoll(std::string(enteredAt)));
}

std::string FollowUpFromText(std::string_view text) {
    const std::string trimmed = text::TrimSpaces(text);
    // Midnight is added so that the scan time reader can check the day; only the ten characters
    // are returned.
    if (trimmed.size() != 10 || !text::ReadScanTime(trimmed + " 00:00:00")) return {};
    return trimmed;
}

bool FollowUpDue(std::string_view followUp, std::string_view today) {
    // Text that is no readable day, the empty one included, is never due.
    if (FollowUpFromText(followUp).empty()) return false;
    return followUp <= today;  // the same fixed-width form orders as the dates do
}

}  // namespace quillo::parcels
