#include "engine/in_memory_host.h"

namespace quillo::engine {

namespace {
bool ValidColumn(int column) { return column >= 0 && column < kColumnCount; }
}  // namespace

bool InMemoryHost::HasRow(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size());
}

int InMemoryHost::AppendRow(const std::string& waybillNumber) {
    std::lock_guard lock(mutex_);
    Row& row = rows_.emplace_back();
    row.cells[kColumnNumber] = std::to_string(rows_.size());
    row.cells[kColumnWaybill] = waybillNumber;
    return static_cast<int>(rows_.size()) - 1;
}

int InMemoryHost::RowCount() {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall::Count());
    return static_cast<int>(rows_.size());
}

std::string InMemoryHost::GetCell(int row, int column) {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall::Get(row, column));
    if (!HasRow(row) || !ValidColumn(column)) return {};
    return rows_[row].cells[column];
}

void InMemoryHost::SetCell(int row, int column, const std::string& text) {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall::Set(row, column, text));
    if (!HasRow(row) || !ValidColumn(column)) return;
    rows_[row].cells[column] = text;
}

void InMemoryHost::SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall::Colour(row, textColour, background));
    if (!HasRow(row)) return;
    rows_[row].colour = RowColour{textColour, background};
}

void InMemoryHost::AppendArrivalNotice(const std::string& notice) {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall::Notice(notice));
    notices_ += notice;
}

void InMemoryHost::AppendExceptionNotice(const std::string& notice) {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall::ExceptionNotice(notice));
    exceptionNotices_ += notice;
}

void InMemoryHost::RecordMark(int row, const std::string& label) {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall::Mark(row, label));
}

std::string InMemoryHost::Cell(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (!HasRow(row) || !ValidColumn(column)) return {};
    return rows_[row].cells[column];
}

std::optional<RowColour> InMemoryHost::ColourOf(int row) const {
    std::lock_guard lock(mutex_);
    if (!HasRow(row)) return std::nullopt;
    return rows_[row].colour;
}

std::string InMemoryHost::ArrivalNotices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

std::string InMemoryHost::ExceptionNotices() const {
    std::lock_guard lock(mutex_);
    return exceptionNotices_;
}

std::vector<HostCall> InMemoryHost::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<HostCall> InMemoryHost::CallsForRow(int row) const {
    std::lock_guard lock(mutex_);
    std::vector<HostCall> calls;
    for (const HostCall& call : calls_) {
        if (call.row == row) calls.push_back(call);
    }
    return calls;
}

void InMemoryHost::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace quillo::engine
