#include "query_window/intake/number_details_book.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <cerrno>
#include <utility>

#include "engine/carrier_codes.h"
#include "interop/number_details_file.h"

namespace quillo::ui {

NumberDetailsBook::NumberDetailsBook(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {}

void NumberDetailsBook::Load() {
    interop::NumberDetailsLoad load = interop::LoadNumberDetails(path_);
    std::lock_guard lock(mutex_);
    if (!load.MayWrite()) refusal_ = load.reason.isEmpty() ? QStringLiteral("?") : load.reason;
    details_ = std::move(load.details);
}

QString NumberDetailsBook::Refusal() const {
    std::lock_guard lock(mutex_);
    return refusal_;
}

bool NumberDetailsBook::MayWriteNow() {
    if (refused_) return false;
    if (refusal_.isEmpty()) return true;
    // Nothing at all under the name (a link that points nowhere still counts).
    const QFileInfo at(path_);
    if (!at.exists() && !at.isSymLink()) {
        // Moved aside: what this session holds goes into a new file.
        refusal_.clear();
        return true;
    }
    return false;
}

engine::ParcelHints NumberDetailsBook::Hints(const std::string& number) const {
    std::lock_guard lock(mutex_);
    const auto found = details_.find(number);
    if (found == details_.end()) return {};
    return {found->second.carrier, found->second.phone_tail};
}

void NumberDetailsBook::RememberCarrier(const std::string& number, const std::string& carrier) {
    {
        std::lock_guard lock(mutex_);
        numbers::NumberDetails& details = details_[number];
        if (!details.carrier.empty()) return;
        details.carrier = numbers::CleanDetailValue(carrier);
    }
    ScheduleSave();
}

void NumberDetailsBook::SetCarrier(const std::vector<std::string>& numbers,
                                   const std::string& carrier) {
    {
        std::lock_guard lock(mutex_);
        for (const std::string& number : numbers) {
            details_[number].carrier = numbers::CleanDetailValue(carrier);
        }
    }
    ScheduleSave();
}

void NumberDetailsBook::SetPhoneTail(const std::vector<std::string>& numbers,
                                     const std::string& tail) {
    const std::string kept = numbers::PhoneTail(tail);
    {
        std::lock_guard lock(mutex_);
        for (const std::string& number : numbers) details_[number].phone_tail = kept;
    }
    ScheduleSave();
}

void NumberDetailsBook::Edit(
    const std::vector<std::string>& numbers,
    const std::function<void(const std::string& number, numbers::NumberDetails&)>& edit) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& number : numbers) {
            numbers::NumberDetails& details = details_[number];
            const numbers::NumberDetails before = details;
            edit(number, details);
            changed = changed || !(details == before);
            if (details.Empty()) details_.erase(number);
        }
    }
    if (changed) ScheduleSave();
}

void NumberDetailsBook::NoteEntered(const std::vector<std::string>& numbers,
                                    std::int64_t secondsSince1970) {
    const std::string when = std::to_string(secondsSince1970);
    Edit(numbers, [&when](const std::string&, numbers::NumberDetails& details) {
        if (details.entered_at.empty()) details.entered_at = when;
    });
}

void NumberDetailsBook::DropEntered(const std::vector<std::string>& numbers) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& number : numbers) {
            const auto found = details_.find(number);
            if (found == details_.end() || found->second.entered_at.empty()) continue;
            found->second.entered_at.clear();
            if (found->second.Empty()) details_.erase(found);
            changed = true;
        }
    }
    if (changed) ScheduleSave();
}

void NumberDetailsBook::Merge(const numbers::NumberDetailsMap& details) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [number, added] : details) {
            changed = numbers::MergeDetails(details_[number], added) || changed;
        }
    }
    if (changed) ScheduleSave();
}

void NumberDetailsBook::ScheduleSave() {
    {
        std::lock_guard lock(mutex_);
        unsaved_ = true;
        if (saveScheduled_) return;
        saveScheduled_ = true;
    }
    // Several workers may add details at once: one write for all of them.
    QPointer<NumberDetailsBook> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->Save();
            emit self->detailsChanged();
        },
        Qt::QueuedConnection);
}

void NumberDetailsBook::MergeTakenIn(numbers::NumberDetailsMap details) {
    const std::shared_ptr<const engine::CarrierCodes> table = engine::CarrierCodes::Current();
    for (auto& [number, taken] : details) {
        if (taken.carrier.empty()) continue;
        const engine::CarrierEntry* entry = table->FindByName(taken.carrier);
        taken.carrier = entry != nullptr ? entry->name : std::string();
    }
    Merge(details);
}

numbers::NumberDetails NumberDetailsBook::Of(const std::string& number) const {
    std::lock_guard lock(mutex_);
    const auto found = details_.find(number);
    return found == details_.end() ? numbers::NumberDetails{} : found->second;
}

numbers::NumberDetailsMap NumberDetailsBook::Snapshot() const {
    std::lock_guard lock(mutex_);
    return details_;
}

void NumberDetailsBook::SaveAll() {
    numbers::NumberDetailsMap copy;
    {
        std::lock_guard lock(mutex_);
        if (!unsaved_ || !MayWriteNow()) return;
        unsaved_ = false;
        copy = details_;
    }
    interop::SaveNumberDetails(path_, copy);
}

std::vector<std::string> NumberDetailsBook::Numbers() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> numbers;
    numbers.reserve(details_.size());
    for (const auto& entry : details_) numbers.push_back(entry.first);
    return numbers;
}

void NumberDetailsBook::KeepOnlyListed(
    const std::function<bool(std::string_view number)>& listed) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t before = details_.size();
        numbers::KeepListed(details_, listed);
        if (details_.size() == before) return;
    }
    ScheduleSave();
}

void NumberDetailsBook::RefuseWrites() {
    std::lock_guard lock(mutex_);
    refused_ = true;
}

void NumberDetailsBook::Save() {
    numbers::NumberDetailsMap copy;
    {
        std::lock_guard lock(mutex_);
        saveScheduled_ = false;
        if (!MayWriteNow()) return;
        unsaved_ = false;
        copy = details_;
    }
    interop::SaveNumberDetails(path_, copy);
}

}  // namespace quillo::ui
