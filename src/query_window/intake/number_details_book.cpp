#include "query_window/intake/number_details_book.h"

#include <QMetaObject>
#include <QPointer>
#include <utility>

#include "interop/number_details_file.h"

namespace quillo::ui {

NumberDetailsBook::NumberDetailsBook(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {}

void NumberDetailsBook::Load() {
    interop::NumberDetailsLoad load = interop::LoadNumberDetails(path_);
    std::lock_guard lock(mutex_);
    mayWrite_ = load.MayWrite();
    details_ = std::move(load.details);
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
        if (saveScheduled_) return;
        saveScheduled_ = true;
    }
    // Several workers may add details at once: one write for all of them.
    QPointer<NumberDetailsBook> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->Save(); }, Qt::QueuedConnection);
}

void NumberDetailsBook::Save() {
    numbers::NumberDetailsMap copy;
    {
        std::lock_guard lock(mutex_);
        saveScheduled_ = false;
        if (!mayWrite_) return;
        copy = details_;
    }
    interop::SaveNumberDetails(path_, copy);
}

}  // namespace quillo::ui
