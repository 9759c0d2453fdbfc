#include "interop/sheet_read.h"

#include "numbers/number_intake.h"
#include "text/gbk_text.h"

namespace quillo::interop {

std::string ReadFailure(const char* utf8Reason) {
    return text::Gbk(std::string("导入失败：") + utf8Reason);
}

void RowFeed::Row(numbers::SheetRow&& row) {
    if (chosen_) {
        sink_.Take(std::move(row));
        return;
    }
    first_.push_back(std::move(row));
    if (first_.size() >= numbers::kChoiceRows) Decide();
}

void RowFeed::End() {
    if (!chosen_) Decide();
}

void RowFeed::Decide() {
    chosen_ = true;
    const std::optional<std::vector<std::size_t>> kept = sink_.Choose(first_);
    all_ = !kept.has_value();
    if (kept) {
        for (const std::size_t column : *kept) {
            if (kept_.size() <= column) kept_.resize(column + 1, false);
            kept_[column] = true;
        }
    }
    for (numbers::SheetRow& row : first_) sink_.Take(std::move(row));
    first_.clear();
    first_.shrink_to_fit();
}

}  // namespace quillo::interop
