// The carriers table: a carrier's name as people write it, and the codes
// 快递100 and 快递鸟 know it by. It is a data file the user may edit
// (carriers.txt in the run directory overrides the copy built into the
// program). Each line: name TAB 快递100 code TAB 快递鸟 code TAB other names
// separated by "|"; "-" for a code a service does not have; "#" starts a
// comment line. The file may be UTF-8 or GBK. Texts in and out are GBK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/service_settings.h"

namespace quillo::engine {

struct CarrierEntry {
    std::string name;
    std::string kuaidi100;  // empty when the service has no code for it
    std::string kdniao;
    std::vector<std::string> otherNames;
};

class CarrierCodes {
public:
    // Reads a table text; lines that do not have a name and at least one
    // code are skipped, and so are a name or code made of spaces alone
    // (nothing could find it). The cost of a line is bounded: a line is read
    // up to kMaxLineBytes, with at most kMaxOtherNames other names; a table
    // keeps at most kMaxEntries carriers. Every look-up is one hash probe,
    // so a long table costs an import nothing per row.
    static CarrierCodes Parse(std::string_view text);
    static constexpr std::size_t kMaxLineBytes = 4096;
    static constexpr std::size_t kMaxOtherNames = 64;
    static constexpr std::size_t kMaxEntries = 20000;
    // A carriers.txt larger than this is refused (the program's own table
    // is a few KB; every carrier of the country fits in a tenth of this).
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 20;
    // The table built into the program (data/carriers.txt), as UTF-8 text.
    static std::string_view BuiltInText();

    // The table in use: the built-in one until SetCurrent. Any thread.
    static std::shared_ptr<const CarrierCodes> Current();
    static void SetCurrent(CarrierCodes codes);

    const std::vector<CarrierEntry>& Entries() const { return entries_; }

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
    // Folded name or other name → first entry that has it; folded code →
    // first entry with that code, per service.
    std::unordered_map<std::string, std::size_t> byName_;
    std::unordered_map<std::string, std::size_t> byOtherName_;
    std::unordered_map<std::string, std::size_t> byKuaidi100_;
    std::unordered_map<std::string, std::size_t> byKdniao_;
};

}  // namespace quillo::engine
