// The carriers table: every carrier's name as people write it, and the code
// each tracking service knows it by. It is a data file the user may edit
// (carriers.txt in the run directory overrides the copy built into the
// program). Its first line that is not a comment may name the columns:
// "名称" TAB a service's column name (its profile's carrierColumn: default,
// kuaidi100, kdniao, ...) for each code column TAB "其他叫法"; a file without
// it has the columns name, kuaidi100, kdniao, other names. A code field may
// list several codes separated by "|", each optionally "code=name" where the
// service's own name for that code differs (the default service's); "-" for
// a code a service does not have; other names are separated by "|"; "#"
// starts a comment line. The file may be UTF-8 or GBK. Texts are GBK.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/service_settings.h"

namespace quillo::engine {

struct CarrierCode {
    std::string code;
    std::string ownName;  // the service's own name for the code; empty: the carrier's name
};

struct CarrierEntry {
    std::string name;
    // By column (a service's carrierColumn): its codes, the first one asked with.
    std::map<std::string, std::vector<CarrierCode>, std::less<>> codes;
    std::vector<std::string> otherNames;
};

class CarrierCodes {
public:
    // Reads a table text; lines that do not have a name and at least one
    // code are skipped, and so are a name or code made of spaces alone
    // (nothing could find it). The cost of a line is bounded: a line is read
    // up to kMaxLineBytes, with at most kMaxOtherNames other names (and as
    // many codes in one field); a table keeps at most kMaxEntries carriers
    // and kMaxColumns code columns. Every look-up is one hash probe, so a
    // long table costs an import nothing per row.
    static CarrierCodes Parse(std::string_view text);
    static constexpr std::size_t kMaxLineBytes = 4096;
    static constexpr std::size_t kMaxOtherNames = 64;
    static constexpr std::size_t kMaxEntries = 20000;
    static constexpr std::size_t kMaxColumns = 32;
    // A carriers.txt larger than this is refused (the program's own table
    // is a few KB; every carrier of the country fits in a tenth of this).
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 20;
    // The table built into the program (data/carriers.txt), as UTF-8 text.
    static std::string_view BuiltInText();

    // The table in use: the built-in one until SetCurrent. Any thread.
    static std::shared_ptr<const CarrierCodes> Current();
    static void SetCurrent(CarrierCodes codes);

    const std::vector<CarrierEntry>& Entries() const { return entries_; }
    // Whether the file had a column for `column` (the built-in columns of
    // a file without a header line: kuaidi100 and kdniao).
    bool HasColumn(std::string_view column) const;
    // The registered services without a column in this table (GBK display
    // names), to be told once when a user's file is loaded.
    std::vector<std::string> MissingServices() const;

    // The name the default service shows for its code `code`: exact,
    // byte-wise and case-sensitive; the code itself when no entry lists it.
    std::string DefaultServiceName(std::string_view code) const;

    // The entry a name from a sheet denotes: its name or one of its other
    // names, ignoring spaces and ASCII letter case; null when none.
    const CarrierEntry* FindByName(std::string_view name) const;
    // The entry with this code at `kind` (ASCII case ignored); null when none.
    const CarrierEntry* FindByCode(ServiceKind kind, std::string_view code) const;
    // Also matches the other names, so an old code the service used to give
    // ("debang") still finds its carrier.
    const CarrierEntry* FindByAnyCode(std::string_view code) const;

    // The code of `entry` at `kind`.
    static const std::string& CodeAt(const CarrierEntry& entry, ServiceKind kind);

private:
    std::vector<CarrierEntry> entries_;
    std::vector<std::string> columns_;
    // Folded name or other name → first entry that has it; per column,
    // folded code → first entry with that code.
    std::unordered_map<std::string, std::size_t> byName_;
    std::unordered_map<std::string, std::size_t> byOtherName_;
    std::map<std::string, std::unordered_map<std::string, std::size_t>, std::less<>> byCode_;
};

}  // namespace quillo::engine
