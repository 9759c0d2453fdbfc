// What dat.dat cannot hold about a number: the carrier a service named, the
// last four digits of the recipient's phone, the recipient and the order id.
// They live in a file of their own beside dat.dat (details.dat), so dat.dat
// keeps its one-line-per-number form that other tools read.
//
// The file: CR LF line ends, no BOM. The first line names the file and its
// version; then one line per number with TAB-separated fields, the number as
// dat.dat holds it and the texts in UTF-8 (from version 2), so a name keeps
// every character; version 1 files held GBK texts and are read as before:
//
//   number TAB carrier TAB phone tail TAB recipient TAB order id
//          TAB entered at TAB handling TAB follow-up TAB handled as CR LF
//
// A TAB, CR, LF or NUL inside a value is written as a space, so a value can
// never add a line or a column. A line with more fields (a later version) is
// read with its first fields and the rest ignored; one with fewer has the
// missing ones empty. No Qt here; the file is read and written in
// src/interop (number_details_file.h).
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace quillo::numbers {

struct NumberDetails {
    // The carriers table's name, or "service:code" when the table does not
    // know the code the service gave.
    std::string carrier;
    // The last four digits of the recipient's phone; never the whole number.
    std::string phone_tail;
    std::string recipient;
    std::string order_id;
    // When the number entered the list, seconds since 1970 as decimal digits;
    // kept only while the parcel has no scan (揽收超时 reads it).
    std::string entered_at{};
    // The support desk's state ("pending", "contacted", "done"), the follow-up
    // date ("YYYY-MM-DD") and, for "done", the problem it was marked on.
    std::string handling{};
    std::string follow_up{};
    std::string handled_as{};

    bool Empty() const {
        return carrier.empty() && phone_tail.empty() && recipient.empty() && order_id.empty() &&
               entered_at.empty() && handling.empty() && follow_up.empty() && handled_as.empty();
    }
    bool operator==(const NumberDetails&) const = default;
};

// Number → its details, ordered by number so the file comes out the same
// for the same details.
using NumberDetailsMap = std::map<std::string, NumberDetails, std::less<>>;

// A value longer than this is cut (at a GBK character boundary): a hostile
// sheet cannot make the file or the list large through one cell.
inline constexpr std::size_t kMaxDetailBytes = 256;

// The details as lines for a tooltip or the route window (GBK, LF between
// lines): "收件人：张伟", "订单号：…", "电话尾号：5678", "回访：2024-03-12"; only
// the fields there are. The carrier is left out (the list shows it in its own column).
std::string DescribeDetails(const NumberDetails& details);

// Drops the details of numbers `listed` does not say are in the list, so the
// file never keeps a customer whose number was deleted.
template <typename IsListed>
void KeepListed(NumberDetailsMap& details, const IsListed& listed) {
    for (auto it = details.begin(); it != details.end();) {
        it = listed(it->first) ? std::next(it) : details.erase(it);
    }
}

// The last four digits of a phone number as a sheet writes it ("138 0013
// 8000", "+86-13800138000", "138****8000"): the last four ASCII digits,
// whatever stands between them. Fewer than four digits give "".
std::string PhoneTail(std::string_view phone);

// The value as the file holds it: TAB, CR, LF and NUL become spaces, spaces
// at either end go, and it is cut to kMaxDetailBytes at a character boundary.
std::string CleanDetailValue(std::string_view value);

// Copies into `into` every field of `from` that is not empty. True when
// anything changed.
bool MergeDetails(NumberDetails& into, const NumberDetails& from);

// The first line of the file, without its CR LF, and the version it names.
// Version 3 adds the entry time and the handling fields (ASCII) after the
// five of version 2; a version-2 reader reads its first five fields as before.
inline constexpr std::string_view kDetailsFileHeader = "Quillo number details\t3";
inline constexpr int kDetailsFileVersion = 3;

// The file text of `details`: the header line, then one line per number
// whose details are not all empty, in number order.
std::string FormatNumberDetails(const NumberDetailsMap& details);

struct ParsedNumberDetails {
    // False when the text is not a details file (no header line); `details`
    // is then empty. An empty text is a details file with no numbers.
    bool recognised = true;
    int version = 1;
    NumberDetailsMap details;
};

// Reads the file text. Lines are cut on CR LF, LF or CR; an empty line or
// one with no number is skipped; a later line for the same number wins.
ParsedNumberDetails ParseNumberDetails(std::string_view bytes);

}  // namespace quillo::numbers
