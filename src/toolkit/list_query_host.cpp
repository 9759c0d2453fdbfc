#include "toolkit/list_query_host.h"

#include <QMetaObject>
#include <utility>

#include "toolkit/gui_thread_call.h"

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

void ListQueryHost::ApplyAnswer(engine::RowAnswer answer) {
    if (!list_) return;
    auto apply = [this, answer = std::move(answer)]() mutable {
        using Kind = engine::RowAnswer::Write::Kind;
        WaybillTableModel& model = list_->Model();
        const int row = answer.row;
        auto& writes = answer.writes;
        for (size_t i = 0; i < writes.size();) {
            if (writes[i].kind != Kind::Cell) {
                if (writes[i].kind == Kind::Colour) {
                    model.SetRowColour(row, writes[i].textColour, writes[i].background);
                } else if (writes[i].kind == Kind::ArrivalNotice) {
                    AppendArrivalNotice(writes[i].text);
                } else {
                    AppendExceptionNotice(writes[i].text);
                }
                ++i;
                continue;
            }
            // A run of cell writes: one edit of the row, one change told.
            size_t end = i;
            while (end < writes.size() && writes[end].kind == Kind::Cell) ++end;
            if (row >= 0 && row < model.RowCount()) {
                model.EditRow(row, [&](WaybillTableModel::Cells& cells) {
                    for (size_t w = i; w < end; ++w) {
                        const int column = writes[w].column;
                        if (column >= 0 && column < engine::kColumnCount) {
                            cells[static_cast<size_t>(column)] = std::move(writes[w].text);
                        }
                    }
                });
                model.RowsChanged(row, row);
            }
            i = end;
        }
    };
    if (OnGuiThread()) {
        apply();
        return;
    }
    QMetaObject::invokeMethod(list_, std::move(apply), Qt::QueuedConnection);
}

}  // namespace quillo::toolkit
