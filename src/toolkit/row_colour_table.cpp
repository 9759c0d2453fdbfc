#include "toolkit/row_colour_table.h"

#include <algorithm>

namespace quillo::toolkit {

void RowColourTable::Set(int row, std::uint32_t text, std::uint32_t background) {
    if (row < 0) return;
    std::lock_guard lock(mutex_);
    const auto index = static_cast<size_t>(row);
    if (entries_.size() <= index) entries_.resize(index + 1);
    entries_[index] = Entry{text, background, true};
}

std::optional<RowColourTable::Entry> RowColourTable::Get(int row) const {
    if (row < 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto index = static_cast<size_t>(row);
    if (index >= entries_.size() || !entries_[index].set) return std::nullopt;
    return entries_[index];
}

int RowColourTable::Size() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

std::vector<RowColourTable::Entry> RowColourTable::Take(int first, int count) {
    std::lock_guard lock(mutex_);
    std::vector<Entry> taken(static_cast<size_t>(std::max(count, 0)));
    const auto begin = static_cast<size_t>(std::max(first, 0));
    if (begin >= entries_.size()) return taken;
    const size_t end = std::min(entries_.size(), begin + taken.size());
    std::copy(entries_.begin() + static_cast<std::ptrdiff_t>(begin),
              entries_.begin() + static_cast<std::ptrdiff_t>(end), taken.begin());
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(begin),
                   entries_.begin() + static_cast<std::ptrdiff_t>(end));
    return taken;
}

void RowColourTable::Insert(int row, const std::vector<Entry>& entries) {
    std::lock_guard lock(mutex_);
    const auto at = static_cast<size_t>(std::max(row, 0));
    if (entries_.size() < at) entries_.resize(at);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), entries.begin(),
                    entries.end());
    while (!entries_.empty() && !entries_.back().set) entries_.pop_back();
}

}  // namespace quillo::toolkit
