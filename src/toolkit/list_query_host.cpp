#include "toolkit/list_query_host.h"

namespace quillo::toolkit {

int ListQueryHost::RowCount() { return list_ ? list_->RowCountAnyThread() : 0; }

std::string ListQueryHost::GetCell(int row, int column) {
    return list_ ? list_->GetCellAnyThread(row, column) : std::string();
}

void ListQueryHost::SetCell(int row, int column, const std::string& text) {
    if (list_) list_->SetCellAnyThread(row, column, text);
}

void ListQueryHost::SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) {
    if (list_) list_->SetRowColourAnyThread(row, textColour, background);
}

}  // namespace quillo::toolkit
