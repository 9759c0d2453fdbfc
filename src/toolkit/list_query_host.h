// The engine's QueryHost over a list control: rows, cells and row colours of
// the list, callable from any thread. The arrival notices are the window's.
#pragma once

#include "engine/query_host.h"
#include "toolkit/waybill_list_view.h"

namespace quillo::toolkit {

class ListQueryHost : public engine::QueryHost {
public:
    int RowCount() override;
    std::string GetCell(int row, int column) override;
    void SetCell(int row, int column, const std::string& text) override;
    void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) override;
    // Posted to the GUI thread, never waited for; there the writes go into
    // the row in their order, its cells in one edit, so a view sees the row
    // before the answer or after it, never half written.
    void ApplyAnswer(engine::RowAnswer answer) override;

protected:
    // The list the rows live in; set once while the window is built.
    void SetHostList(WaybillListView* list) { list_ = list; }

private:
    WaybillListView* list_ = nullptr;
};

}  // namespace quillo::toolkit
