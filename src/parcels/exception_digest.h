// What the team's group chat hears after a run: the parcels that became a
// problem since it was last told, by kind, and once a day all of them. The
// list is read here, the message is built by engine/robots; no Qt beyond
// Core, no network.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/robots/robot_digest.h"
#include "parcels/exception_rules.h"

namespace quillo::parcels {

class ParcelRows;

struct ExceptionEntry {
    std::string number;
    std::string customer;
    std::string carrier;
    std::string latest;  // latest scan time and text
    ExceptionKind kind = ExceptionKind::Exception;
    std::int64_t since = 0;  // ProblemSince, a wall-clock key
};

// The facts the rules read of a number beyond its cells (entry time,
// when its stage began); all 0 when nothing is known.
struct NumberTimes {
    std::int64_t enteredAt = 0;
    std::int64_t stageSince = 0;
};
using TimesOf = std::function<NumberTimes(std::string_view number)>;
using CustomerOf = std::function<std::string(std::string_view number)>;

// Every row of `rows` that is one of the kinds at wall-clock key `now`, in
// list order.
std::vector<ExceptionEntry> CollectExceptions(const ParcelRows& rows, std::int64_t now,
                                              const ExceptionLimits& limits,
                                              const TimesOf& timesOf = {},
                                              const CustomerOf& customerOf = {});

// How many rows of `rows` `test` takes.
int CountRows(const ParcelRows& rows, const std::function<bool(const ParcelRows&, int)>& test);

// The numbers of the rows that have a scan (their entry time is no longer
// needed: 揽收超时 is behind them).
std::vector<std::string> ScannedNumbers(const ParcelRows& rows);

// Remembers which number was told as which kind, so each run tells only
// what is new: a number told once is not told again while it stays that
// kind; one that left the kinds, or changed kind, is told again when it is
// (back) in one.
class ExceptionsTold {
public:
    // The entries of `current` not told yet; they count as told from now on,
    // and numbers missing from `current` are forgotten.
    std::vector<ExceptionEntry> TakeNew(const std::vector<ExceptionEntry>& current);
    std::size_t Size() const { return told_.size(); }

private:
    std::unordered_map<std::string, ExceptionKind> told_;
};

// The entries by kind, in the kinds' order, each kind oldest first.
std::vector<engine::DigestSection> DigestSections(std::vector<ExceptionEntry> entries,
                                                  std::int64_t now);

}  // namespace quillo::parcels
