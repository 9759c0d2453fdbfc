#include "engine/carrier_codes.h"

#include <mutex>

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
    CarrierCodes codes;
    // A field that folds to nothing could never be looked up: it is no field.
    const auto usable = [](std::string field) {
        return Folded(field).empty() ? std::string() : field;
    };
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
        while (fields.size() < 4) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos
                                                                               : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        CarrierEntry entry;
        entry.name = usable(Field(fields[0]));
        if (fields.size() > 1) entry.kuaidi100 = usable(Field(fields[1]));
        if (fields.size() > 2) entry.kdniao = usable(Field(fields[2]));
        if (fields.size() > 3) {
            std::string_view others = fields[3];
            // Anything after a fourth TAB is no part of the other names.
            others = others.substr(0, others.find('\t'));
            while (!others.empty() && entry.otherNames.size() < kMaxOtherNames) {
                const std::size_t bar = others.find('|');
                std::string other = usable(Field(others.substr(0, bar)));
                if (!other.empty()) entry.otherNames.push_back(std::move(other));
                if (bar == std::string_view::npos) break;
                others.remove_prefix(bar + 1);
            }
        }
        if (entry.name.empty() || (entry.kuaidi100.empty() && entry.kdniao.empty())) continue;
        const std::size_t index = codes.entries_.size();
        codes.byName_.try_emplace(Folded(entry.name), index);
        for (const std::string& other : entry.otherNames) {
            codes.byOtherName_.try_emplace(Folded(other), index);
        }
        if (!entry.kuaidi100.empty()) codes.byKuaidi100_.try_emplace(Folded(entry.kuaidi100), index);
        if (!entry.kdniao.empty()) codes.byKdniao_.try_emplace(Folded(entry.kdniao), index);
        codes.entries_.push_back(std::move(entry));
    }
    return codes;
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
    if (kind != ServiceKind::Kuaidi100 && kind != ServiceKind::Kdniao) return nullptr;
    const auto& index = kind == ServiceKind::Kuaidi100 ? byKuaidi100_ : byKdniao_;
    const auto found = index.find(wanted);
    return found != index.end() ? &entries_[found->second] : nullptr;
}

const CarrierEntry* CarrierCodes::FindByAnyCode(std::string_view code) const {
    if (const CarrierEntry* entry = FindByCode(ServiceKind::Kuaidi100, code)) return entry;
    if (const CarrierEntry* entry = FindByCode(ServiceKind::Kdniao, code)) return entry;
    return FindByName(code);
}

const std::string& CarrierCodes::CodeAt(const CarrierEntry& entry, ServiceKind kind) {
    static const std::string kNone;
    switch (kind) {
        case ServiceKind::Kuaidi100: return entry.kuaidi100;
        case ServiceKind::Kdniao: return entry.kdniao;
        case ServiceKind::Default: break;
    }
    return kNone;
}

}  // namespace quillo::engine
