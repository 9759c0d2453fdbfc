#include "toolkit/waybill_list_view.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

#include "toolkit/gui_thread_call.h"

namespace quillo::toolkit {

namespace {

// Draws each row in its stored text colour, except the selected row of the
// focused list, which keeps the default selection colours.
class RowColourDelegate : public QStyledItemDelegate {
public:
    explicit RowColourDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected) || view_->hasFocus()) return;
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.isValid()) {
            option->palette.setBrush(QPalette::HighlightedText, foreground.value<QBrush>());
        }
    }

private:
    QTableView* view_;
};

}  // namespace

WaybillListView::WaybillListView(bool coloured, QWidget* parent)
    : QTableView(parent), model_(new WaybillTableModel(coloured, this)) {
    setModel(model_);
    setItemDelegate(new RowColourDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    const auto& columns = engine::WaybillColumns();
    for (int c = 0; c < engine::kColumnCount; ++c) {
        setColumnWidth(c, columns[static_cast<size_t>(c)].width);
    }
    // The route column only carries text for other windows.
    setColumnHidden(engine::kColumnRoute, true);
}

int WaybillListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void WaybillListView::SelectRow(int row) {
    if (row < 0 || row >= model_->RowCount()) return;
    const QModelIndex index = model_->index(row, engine::kColumnWaybill);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int WaybillListView::RowCountAnyThread() {
    return CallOnGuiThread([this] { return model_->RowCount(); });
}

std::string WaybillListView::GetCellAnyThread(int row, int column) {
    return CallOnGuiThread([this, row, column] { return model_->Cell(row, column); });
}

void WaybillListView::SetCellAnyThread(int row, int column, const std::string& text) {
    CallOnGuiThread([this, row, column, &text] { model_->SetCell(row, column, text); });
}

void WaybillListView::SetRowColourAnyThread(int row, std::uint32_t textColour,
                                            std::uint32_t background) {
    model_->SetRowColour(row, textColour, background);
}

}  // namespace quillo::toolkit
