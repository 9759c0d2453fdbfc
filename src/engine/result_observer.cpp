#include "engine/result_observer.h"

namespace quillo::engine {

ObservedRow::ObservedRow(QueryHost& rows, int rowIndex) : rows_(rows), observer_(rows.Observer()) {
    row_.rowIndex = rowIndex;
}

std::string ObservedRow::GetCell(int row, int column) {
    std::string text = rows_.GetCell(row, column);
    if (observer_ != nullptr && row == row_.rowIndex && column == kColumnWaybill) {
        row_.number = text;
    }
    return text;
}

void ObservedRow::SetCell(int row, int column, const std::string& text) {
    rows_.SetCell(row, column, text);
    if (observer_ != nullptr && row == row_.rowIndex && column >= 0 && column < kColumnCount) {
        if (column == kColumnWaybill) row_.number = text;
        row_.cells[static_cast<size_t>(column)] = text;
    }
}

void ObservedRow::AppendArrivalNotice(const std::string& notice) {
    if (observer_ != nullptr) {
        if (row_.number.empty()) row_.number = rows_.GetCell(row_.rowIndex, kColumnWaybill);
        if (!observer_->WantsNotice(row_.number, notice)) return;
    }
    rows_.AppendArrivalNotice(notice);
}

void ObservedRow::AppendExceptionNotice(const std::string& notice) {
    // The same notice-once rule as an arrival notice.
    if (observer_ != nullptr) {
        if (row_.number.empty()) row_.number = rows_.GetCell(row_.rowIndex, kColumnWaybill);
        if (!observer_->WantsNotice(row_.number, notice)) return;
    }
    rows_.AppendExceptionNotice(notice);
}

bool ObservedRow::KeepsGoodResult() {
    if (observer_ == nullptr) return false;
    std::array<std::string, kColumnCount> shown;
    for (int column : {kColumnCarrier, kColumnFirstTime, kColumnFirstContent, kColumnLastTime,
                       kColumnLastContent, kColumnStatus, kColumnRoute}) {
        shown[static_cast<size_t>(column)] = rows_.GetCell(row_.rowIndex, column);
    }
    // A failure never writes the route: the row keeps showing it either way.
    row_.cells[kColumnRoute] = shown[kColumnRoute];
    if (!observer_->KeepsGoodResult(shown)) return false;
    for (int column : {kColumnCarrier, kColumnFirstTime, kColumnFirstContent, kColumnLastTime,
                       kColumnLastContent, kColumnStatus, kColumnRoute}) {
        row_.cells[static_cast<size_t>(column)] = std::move(shown[static_cast<size_t>(column)]);
    }
    return true;
}

void ObservedRow::Finish(bool succeeded, const std::string& reason, bool keptEarlierResult) {
    if (observer_ == nullptr) return;
    if (row_.number.empty()) row_.number = rows_.GetCell(row_.rowIndex, kColumnWaybill);
    row_.succeeded = succeeded;
    row_.reason = reason;
    row_.keptEarlierResult = keptEarlierResult;
    observer_->RowFinished(row_);
}

}  // namespace quillo::engine
