#include "toolkit/waybill_list_view.h"

#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <limits>

#include "engine/waybill_columns.h"
#include "toolkit/contrast.h"
#include "toolkit/gui_thread_call.h"
#include "toolkit/row_order.h"

namespace quillo::toolkit {

// The rows as the view shows them. It never re-sorts by itself: a sort is a
// snapshot of the order at the moment of the click; rows added later come
// after the sorted ones, results that arrive later stay where they are.
class WaybillSortProxy : public QSortFilterProxyModel {
public:
    WaybillSortProxy(QObject* parent, const QSortFilterProxyModel& rowFilter)
        : QSortFilterProxyModel(parent), rowFilter_(rowFilter) {
        setDynamicSortFilter(false);
    }
    // The ranks already hold the direction; the proxy sorts ascending by them.
    void SortByRanks(int column, std::vector<int> ranks) {
        // The ranks are by row of the list; the sort compares rows of the
        // filter: each filter row's rank is looked up once here, not twice
        // per comparison (a million comparisons on a long list).
        const int shown = rowFilter_.rowCount();
        ranks_.assign(static_cast<size_t>(shown), 0);
        for (int row = 0; row < shown; ++row) {
            const size_t listRow =
                static_cast<size_t>(rowFilter_.mapToSource(rowFilter_.index(row, 0)).row());
            ranks_[static_cast<size_t>(row)] =
                listRow < ranks.size() ? ranks[listRow] : std::numeric_limits<int>::max();
        }
        sort(column, Qt::AscendingOrder);
        ranks_.clear();
        ranks_.shrink_to_fit();
    }
    void ShowListOrder() { sort(-1, Qt::AscendingOrder); }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        // Rows of the filter, ranked in SortByRanks.
        const size_t a = static_cast<size_t>(left.row());
        const size_t b = static_cast<size_t>(right.row());
        if (a >= ranks_.size() || b >= ranks_.size()) return a < b;
        return ranks_[a] != ranks_[b] ? ranks_[a] < ranks_[b] : a < b;
    }

private:
    const QSortFilterProxyModel& rowFilter_;
    std::vector<int> ranks_;
};

// The rows a live view shows: a test per row of the list, asked again for a
// row whenever its cells change, so results written by a run appear in (or
// leave) the view as they arrive.
class WaybillRowFilter : public QSortFilterProxyModel {
public:
    explicit WaybillRowFilter(QObject* parent) : QSortFilterProxyModel(parent) {
        setDynamicSortFilter(true);
        setFilterKeyColumn(-1);
    }
    void SetTest(WaybillListView::RowTest test) {
        test_ = std::move(test);
        // One layout change rather than a removal or insertion per run of
        // rows: on a long list a new test leaves thousands of runs, and the
        // sorting proxy above updates its mapping once per run.
        invalidate();
    }
    bool Filtering() const { return static_cast<bool>(test_); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override {
        return sourceParent.isValid() || !test_ || test_(sourceRow);
    }

private:
    WaybillListView::RowTest test_;
};

namespace {

// The selection behind a coloured row of a list without focus: light, so that
// blue, red and purple texts stay readable on it.
const QColor& UnfocusedSelection() {
    static const QColor colour(0xd6, 0xdd, 0xe6);
    return colour;
}

// Draws each row in its stored text colour, except the selected row of the
// focused list, which keeps the default selection colours.
class RowColourDelegate : public QStyledItemDelegate {
public:
    explicit RowColourDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (!foreground.isValid()) return;
        const QColor stored = foreground.value<QBrush>().color();
        if (!(option->state & QStyle::State_Selected)) {
            const QVariant background = index.data(Qt::BackgroundRole);
            const QColor behind = background.isValid() ? background.value<QBrush>().color()
                                                       : option->palette.color(QPalette::Base);
            option->palette.setColor(QPalette::Text, ReadableOn(stored, behind));
            return;
        }
        if (view_->hasFocus()) return;
        option->palette.setColor(QPalette::HighlightedText,
                                 ReadableOn(stored, UnfocusedSelection()));
        option->palette.setColor(QPalette::Highlight, UnfocusedSelection());
    }

private:
    QTableView* view_;
};

// The column widths were chosen for narrower fonts than most CJK desktops
// use. When a full time text ("2015-07-14 13:47:18") would not fit the time
// columns, the cells take a slightly smaller or a slightly narrower font (at
// most a fifth smaller, a twentieth narrower); the header keeps the window's
// font.
QFont CellFont(const QTableView& view, int timeColumnWidth) {
    static const QString kSampleTime = QStringLiteral("8888-88-88 88:88:88");
    const int textMargin =
        view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int room = timeColumnWidth - 2 * textMargin;
    QFont font = view.font();
    const int ownStretch = font.stretch();
    const bool inPoints = font.pointSizeF() > 0;
    const qreal full = inPoints ? font.pointSizeF() : font.pixelSize();
    const qreal step = inPoints ? 0.5 : 1.0;
    for (qreal size = full; size >= full * 0.8; size -= step) {
        if (inPoints) {
            font.setPointSizeF(size);
        } else {
            font.setPixelSize(static_cast<int>(size));
        }
        for (int stretch : {ownStretch, 95}) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(kSampleTime) <= room) return font;
        }
    }
    return view.font();
}

}  // namespace

WaybillListView::WaybillListView(bool coloured, QWidget* parent)
    : QTableView(parent),
      model_(new WaybillTableModel(coloured, this)),
      filter_(new WaybillRowFilter(this)),
      proxy_(new WaybillSortProxy(this, *filter_)) {
    filter_->setSourceModel(model_);
    proxy_->setSourceModel(filter_);
    setModel(proxy_);
    setItemDelegate(new RowColourDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    // The defined widths add up to a few pixels more than the list shows
    // beside its vertical scrollbar; a fixed last column would leave a
    // horizontal scrollbar that slides the list sideways (hiding "序号")
    // whenever a cell of the last column is scrolled to.
    horizontalHeader()->setStretchLastSection(false);
    const auto& columns = engine::WaybillColumns();
    const QFont cellFont = CellFont(*this, std::min(columns[engine::kColumnFirstTime].width,
                                                    columns[engine::kColumnLastTime].width));
    if (cellFont != font()) {
        QFont headerFont = font();
        headerFont.setResolveMask(QFont::AllPropertiesResolved);  // not inherited from the cells
        horizontalHeader()->setFont(headerFont);
        setFont(cellFont);
    }
    for (int c = 0; c < engine::kColumnCount; ++c) {
        setColumnWidth(c, columns[static_cast<size_t>(c)].width);
    }
    // The route column only carries text for other windows.
    setColumnHidden(engine::kColumnRoute, true);
    horizontalHeader()->setSectionResizeMode(engine::kColumnRemark, QHeaderView::Stretch);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &WaybillListView::CycleSort);
    designWidths_[0] = columns[engine::kColumnFirstContent].width;
    // The latest record's title is long: its column is at least as wide.
    designWidths_[1] =
        std::max(columns[engine::kColumnLastContent].width,
                 horizontalHeader()->sectionSizeHint(engine::kColumnLastContent));
    // A drag of a record column changes what it is at the design width.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (fitting_) return;
                if (column == engine::kColumnFirstContent) {
                    designWidths_[0] = std::max(8, width - ShareOfSpare(column));
                } else if (column == engine::kColumnLastContent) {
                    designWidths_[1] = std::max(8, width - ShareOfSpare(column));
                }
            });
}

int WaybillListView::ShareOfSpare(int column) const {
    const int spare = width() - kDesignWidth;
    const int first = spare / 2;
    return column == engine::kColumnFirstContent ? first : spare - first;
}

int WaybillListView::DesignColumnWidth(int column) const {
    if (column == engine::kColumnFirstContent) return designWidths_[0];
    if (column == engine::kColumnLastContent) return designWidths_[1];
    return columnWidth(column);
}

void WaybillListView::SetDesignColumnWidth(int column, int width) {
    if (column == engine::kColumnFirstContent) {
        designWidths_[0] = width;
    } else if (column == engine::kColumnLastContent) {
        designWidths_[1] = width;
    } else {
        setColumnWidth(column, width);
        return;
    }
    FitRecordColumns();
}

void WaybillListView::FitRecordColumns() {
    fitting_ = true;
    for (int i = 0; i < 2; ++i) {
        const int column = i == 0 ? engine::kColumnFirstContent : engine::kColumnLastContent;
        const int fitted = std::max(std::min(kMinimumRecordWidth, designWidths_[i]),
                                    designWidths_[i] + ShareOfSpare(column));
        if (columnWidth(column) != fitted) setColumnWidth(column, fitted);
    }
    fitting_ = false;
}

void WaybillListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) FitRecordColumns();
}

void WaybillListView::CycleSort(int column) {
    // Columns beyond the ten (shown by choice) do not sort.
    if (column >= engine::kColumnCount) return;
    if (column != sortColumn_) {
        SortBy(column, Qt::AscendingOrder);
    } else if (sortOrder_ == Qt::AscendingOrder) {
        SortBy(column, Qt::DescendingOrder);
    } else {
        SortBy(column, std::nullopt);
    }
}

void WaybillListView::SortBy(int column, std::optional<Qt::SortOrder> order) {
    if (!order || column < 0 || column >= engine::kColumnCount) {
        sortColumn_ = -1;
        proxy_->ShowListOrder();
        horizontalHeader()->setSortIndicatorShown(false);
    } else {
        sortColumn_ = column;
        sortOrder_ = *order;
        proxy_->SortByRanks(column, SortRanks(*model_, column, *order));
        horizontalHeader()->setSortIndicator(column, *order);
        horizontalHeader()->setSortIndicatorShown(true);
    }
    emit sortChanged();
}

void WaybillListView::SortByRanks(int column, std::vector<int> ranks) {
    sortColumn_ = column;
    sortOrder_ = Qt::AscendingOrder;
    proxy_->SortByRanks(column, std::move(ranks));
    horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
    emit sortChanged();
}

void WaybillListView::ShowOnly(RowTest test) {
    filter_->SetTest(std::move(test));
    emit shownRowsChanged();
}

bool WaybillListView::ShowsPart() const { return filter_->Filtering(); }

int WaybillListView::ShownRowCount() const { return proxy_->rowCount(); }

std::vector<int> WaybillListView::RowsInViewOrder() const {
    const int count = proxy_->rowCount();
    std::vector<int> rows(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) rows[static_cast<size_t>(row)] = ModelRowAt(row);
    return rows;
}

int WaybillListView::ModelRowAt(int viewRow) const {
    return filter_->mapToSource(proxy_->mapToSource(proxy_->index(viewRow, 0))).row();
}

int WaybillListView::ViewRowOf(int modelRow) const {
    return proxy_->mapFromSource(filter_->mapFromSource(model_->index(modelRow, 0))).row();
}

QModelIndex WaybillListView::ViewIndex(int row, int column) const {
    return proxy_->mapFromSource(filter_->mapFromSource(model_->index(row, column)));
}

int WaybillListView::SelectedRow() const {
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> WaybillListView::SelectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(ModelRowAt(row));
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<int> WaybillListView::SelectedRowsInViewOrder() const {
    std::vector<int> viewRows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) viewRows.push_back(row);
    }
    std::sort(viewRows.begin(), viewRows.end());
    viewRows.erase(std::unique(viewRows.begin(), viewRows.end()), viewRows.end());
    for (int& row : viewRows) row = ModelRowAt(row);
    return viewRows;
}

void WaybillListView::AddRowToSelection(int row) {
    if (row < 0 || row >= model_->RowCount()) return;
    selectionModel()->select(ViewIndex(row, engine::kColumnWaybill),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void WaybillListView::SelectRow(int row) {
    if (row < 0 || row >= model_->RowCount()) return;
    const QModelIndex index = ViewIndex(row, engine::kColumnWaybill);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int WaybillListView::RowCountAnyThread() {
    return CallOnGuiThread([this] { return model_->RowCount(); });
}

std::string WaybillListView::GetCellAnyThread(int row, int column) {
    return CallOnGuiThread([this, row, column] { return std::string(model_->Cell(row, column)); });
}

void WaybillListView::SetCellAnyThread(int row, int column, const std::string& text) {
    CallOnGuiThread([this, row, column, &text] { model_->SetCell(row, column, text); });
}

void WaybillListView::SetRowColourAnyThread(int row, std::uint32_t textColour,
                                            std::uint32_t background) {
    model_->SetRowColour(row, textColour, background);
}

}  // namespace quillo::toolkit
