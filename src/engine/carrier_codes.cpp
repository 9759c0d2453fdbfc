#include "engine/carrier_codes.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/services/registry.h"
#include "engine/web/web_text.h"
#include "text/gbk_text.h"

namespace quillo::engine {
namespace {

// Spaces gone, ASCII lower case: how two names are compared.
std::string Folded(std::string_view name) {
    return web_text::AsciiLower(text::RemoveSpaces(name));
}

std::string Field(std::string_view value) {
    std::string trimmed = text::TrimSpaces(value);
    if (trimmed == "-") trimmed.clear();
    return trimmed;
}

std::mutex& CurrentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const CarrierCodes>& CurrentTable() {
    static auto* table = new std::shared_ptr<const CarrierCodes>(
        std::make_shared<const CarrierCodes>(CarrierCodes::Parse(CarrierCodes::BuiltInText())));
    return *table;
}

}  // namespace

CarrierCodes CarrierCodes::Parse(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::string gbk = text::IsValidUtf8(bytes) ? text::Utf8ToGbk(bytes) : std::string(bytes);
    static const std::string kNameTitle = text::Gbk("名称");
    static const std::string kOthersTitle = text::Gbk("其他叫法");
    CarrierCodes codes;
    // A field that folds to nothing could never be looked up: it is no field.
    const auto usable = [](std::string field) {
        return Folded(field).empty() ? std::string() : field;
    };
    // Column index -> what it holds: a service column, "" for the other names.
    std::vector<std::string> layout = {"kuaidi100", "kdniao", ""};
    bool first = true;
    std::size_t start = 0;
    while (start < gbk.size() && codes.entries_.size() < kMaxEntries) {
        std::size_t end = gbk.find_first_of("\r\n", start);
        if (end == std::string::npos) end = gbk.size();
        const std::string_view line =
            std::string_view(gbk.data() + start, end - start).substr(0, kMaxLineBytes);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> fields;
        std::size_t from = 0;
        while (fields.size() < kMaxColumns + 2) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos
                                                                               : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        if (std::exchange(first, false) && Field(fields[0]) == kNameTitle) {
            layout.clear();
            for (std::size_t i = 1; i < fields.size(); ++i) {
                const std::string title = Field(fields[i]);
                layout.push_back(title == kOthersTitle ? std::string() : web_text::AsciiLower(title));
            }
            continue;
        }
        CarrierEntry entry;
        entry.name = usable(Field(fields[0]));
        for (std::size_t i = 1; i < fields.size() && i - 1 < layout.size(); ++i) {
            std::string_view list = fields[i];
            const std::string& column = layout[i - 1];
            std::size_t items = 0;
            while (!list.empty() && items++ < kMaxOtherNames) {
                const std::size_t bar = list.find('|');
                std::string item = usable(Field(list.substr(0, bar)));
                if (!item.empty()) {
                    if (column.empty()) {
                        entry.otherNames.push_back(std::move(item));
                    } else {
                        CarrierCode code;
                        const std::size_t equals = item.find('=');
                        code.code = usable(Field(std::string_view(item).substr(0, equals)));
                        if (equals != std::string::npos) {
                            code.ownName = Field(std::string_view(item).substr(equals + 1));
                        }
                        if (!code.code.empty()) entry.codes[column].push_back(std::move(code));
                    }
                }
                if (bar == std::string_view::npos) break;
                list.remove_prefix(bar + 1);
            }
        }
        if (entry.name.empty() || entry.codes.empty()) continue;
        const std::size_t index = codes.entries_.size();
        codes.byName_.try_emplace(Folded(entry.name), index);
        for (const std::string& other : entry.otherNames) {
            codes.byOtherName_.try_emplace(Folded(other), index);
        }
        for (const auto& [column, list] : entry.codes) {
            auto& byCode = codes.byCode_[column];
            for (const CarrierCode& code : list) byCode.try_emplace(Folded(code.code), index);
        }
        codes.entries_.push_back(std::move(entry));
    }
    for (const std::string& column : layout) {
        if (!column.empty()) codes.columns_.push_back(column);
    }
    return codes;
}

bool CarrierCodes::HasColumn(std::string_view column) const {
    return std::find(columns_.begin(), columns_.end(), column) != columns_.end();
}

std::vector<std::string> CarrierCodes::MissingServices() const {
    std::vector<std::string> missing;
    for (const ServiceProfile* profile : ServiceRegistry::All()) {
        if (!HasColumn(profile->carrierColumn)) missing.push_back(text::Gbk(profile->displayName));
    }
    return missing;
}

std::string CarrierCodes::DefaultServiceName(std::string_view code) const {
    const std::string& column = ServiceRegistry::Of(ServiceKind::Default).carrierColumn;
    for (const CarrierEntry& entry : entries_) {
        const auto found = entry.codes.find(column);
        if (found == entry.codes.end()) continue;
        for (const CarrierCode& own : found->second) {
            if (own.code == code) return own.ownName.empty() ? entry.name : own.ownName;
        }
    }
    return std::string(code);
}

std::shared_ptr<const CarrierCodes> CarrierCodes::Current() {
    std::lock_guard lock(CurrentMutex());
    return CurrentTable();
}

void CarrierCodes::SetCurrent(CarrierCodes codes) {
    auto table = std::make_shared<const CarrierCodes>(std::move(codes));
    std::lock_guard lock(CurrentMutex());
    CurrentTable() = std::move(table);
}

const CarrierEntry* CarrierCodes::FindByName(std::string_view name) const {
    const std::string wanted = Folded(name);
    if (wanted.empty()) return nullptr;
    // A carrier's own name before another's other name.
    if (const auto found = byName_.find(wanted); found != byName_.end()) {
        return &entries_[found->second];
    }
    const auto found = byOtherName_.find(wanted);
    return found != byOtherName_.end() ? &entries_[found->second] : nullptr;
}

const CarrierEntry* CarrierCodes::FindByCode(ServiceKind kind, std::string_view code) const {
    const std::string wanted = Folded(code);
    if (wanted.empty()) return nullptr;
    const auto column = byCode_.find(ServiceRegistry::Of(kind).carrierColumn);
    if (column == byCode_.end()) return nullptr;
    const auto found = column->second.find(wanted);
    return found != column->second.end() ? &entries_[found->second] : nullptr;
}

const CarrierEntry* CarrierCodes::FindByAnyCode(std::string_view code) const {
    for (const ServiceProfile* profile : ServiceRegistry::All()) {
        if (profile->kind == ServiceKind::Default) continue;
        if (const CarrierEntry* entry = FindByCode(profile->kind, code)) return entry;
    }
    return FindByName(code);
}

const std::string& CarrierCodes::CodeAt(const CarrierEntry& entry, ServiceKind kind) {
    static const std::string kNone;
    const auto found = entry.codes.find(ServiceRegistry::Of(kind).carrierColumn);
    return found == entry.codes.end() || found->second.empty() ? kNone : found->second.front().code;
}

}  // namespace quillo::engine
