// How far a support worker got with a problem parcel: 待处理, 已联系 or
// 已处理, and a follow-up date (回访). Kept with the number in details.dat as
// short codes; decided here, so 问题件, the exception views and the digest
// agree. A parcel marked 已处理 leaves the problem views for as long as its
// problem is the one it was marked on; a new problem on it (another kind, or
// a newer scan while it is a problem) brings it back as 待处理.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "parcels/exception_rules.h"

namespace quillo::parcels {

enum class Handling { Pending, Contacted, Done };

// "待处理", "已联系", "已处理" (GBK).
const std::string& HandlingName(Handling handling);
// "pending", "contacted", "done": the file's codes. Unknown or empty reads as 待处理.
std::string_view HandlingCode(Handling handling);
Handling HandlingFromCode(std::string_view code);

// What a parcel's problem is when it is marked: its kind and latest scan.
std::string ProblemSignature(std::optional<ExceptionKind> kind, std::string_view lastTime);

// The state a parcel shows now, from the code and signature kept and its
// problem now.
Handling EffectiveHandling(std::string_view code, std::string_view signature,
                           std::optional<ExceptionKind> kindNow, std::string_view lastTimeNow);

// 问题件 and the exception views: the parcel is a problem (one of the kinds,
// or a failed query) and not 已处理 on this same problem.
bool ShownAmongProblems(const ParcelTimeline& parcel, std::int64_t now,
                        const ExceptionLimits& limits, std::string_view code,
                        std::string_view signature);

// The wall-clock key of an entry time kept as decimal seconds since 1970; 0
// for none.
std::int64_t EnteredKey(std::string_view enteredAt);

// True when the follow-up date ("YYYY-MM-DD") is today or past (`today` in
// the same form); an empty or malformed date is never due.
bool FollowUpDue(std::string_view followUp, std::string_view today);

// A follow-up date as typed: "YYYY-MM-DD" of a real day, or empty.
std::string FollowUpFromText(std::string_view text);

}  // namespace quillo::parcels
