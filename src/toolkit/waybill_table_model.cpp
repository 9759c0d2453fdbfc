#include "toolkit/waybill_table_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <algorithm>

#include "text/gbk_text.h"
#include "toolkit/qt_text.h"

namespace quillo::toolkit {

namespace {

// What a list shows of a cell: the whole text, or its first
// kMaxShownCharacters characters and "…" (laying out a text of megabytes
// would stall the window; the route window and exports get the whole text).
QString ShownText(const std::string& cell) {
    // A character has at least one byte.
    if (cell.size() <= WaybillTableModel::kMaxShownCharacters) return FromGbk(cell);
    size_t end = 0;
    for (int shown = 0; shown < WaybillTableModel::kMaxShownCharacters && end < cell.size();
         ++shown) {
        end += text::CharLength(cell, end);
    }
    if (end >= cell.size()) return FromGbk(cell);
    return FromGbk(std::string_view(cell).substr(0, end)) + QChar(0x2026);
}

const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

namespace {

// Where a column's text lies in StoredRow::answer, or -1 for the columns
// every row holds itself.
constexpr int AnswerIndex(int column) {
    if (column >= engine::kColumnCarrier && column <= engine::kColumnStatus) {
        return column - engine::kColumnCarrier;
    }
    return column == engine::kColumnRoute ? 6 : -1;
}
static_assert(AnswerIndex(engine::kColumnRoute) == 6 && AnswerIndex(engine::kColumnStatus) == 5);

}  // namespace

const std::string& WaybillTableModel::CellOf(const StoredRow& row, int column) {
    switch (column) {
        case engine::kColumnNumber:
            return row.number;
        case engine::kColumnWaybill:
            return row.waybill;
        case engine::kColumnRemark:
            return row.remark;
        default: {
            const int index = AnswerIndex(column);
            if (index < 0 || !row.answer) return EmptyText();
            return (*row.answer)[static_cast<size_t>(index)];
        }
    }
}

std::string& WaybillTableModel::MutableCellOf(StoredRow& row, int column) {
    if (AnswerIndex(column) >= 0 && !row.answer) {
        row.answer = std::make_unique<std::array<std::string, StoredRow::kAnswerCells>>();
    }
    // The row is ours to change; only the way to its cell is shared.
    return const_cast<std::string&>(CellOf(row, column));
}

WaybillTableModel::StoredRow WaybillTableModel::Stored(Cells&& cells) {
    StoredRow row;
    row.number = std::move(cells[engine::kColumnNumber]);
    row.waybill = std::move(cells[engine::kColumnWaybill]);
    row.remark = std::move(cells[engine::kColumnRemark]);
    for (int column = 0; column < engine::kColumnCount; ++column) {
        const int index = AnswerIndex(column);
        if (index < 0 || cells[static_cast<size_t>(column)].empty()) continue;
        MutableCellOf(row, column) = std::move(cells[static_cast<size_t>(column)]);
    }
    return row;
}

WaybillTableModel::Cells WaybillTableModel::Unstored(StoredRow&& row) {
    Cells cells;
    cells[engine::kColumnNumber] = std::move(row.number);
    cells[engine::kColumnWaybill] = std::move(row.waybill);
    cells[engine::kColumnRemark] = std::move(row.remark);
    if (row.answer) {
        for (int column = 0; column < engine::kColumnCount; ++column) {
            const int index = AnswerIndex(column);
            if (index >= 0) {
                cells[static_cast<size_t>(column)] =
                    std::move((*row.answer)[static_cast<size_t>(index)]);
            }
        }
    }
    return cells;
}

WaybillTableModel::WaybillTableModel(bool coloured, QObject* parent)
    : QAbstractTableModel(parent),
      colours_(coloured ? std::make_unique<RowColourTable>() : nullptr) {}

int WaybillTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int WaybillTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : engine::kColumnCount;
}

QColor WaybillTableModel::ColourOf(std::uint32_t colorref) {
    if (colorref == 0xFF000000u) return QColor();
    return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                  static_cast<int>((colorref >> 16) & 0xFF));
}

QVariant WaybillTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::EditRole:
            return FromGbk(Cell(row, column));
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            if (role == Qt::ToolTipRole && toolTipSource_) {
                QString tip = toolTipSource_(row, column);
                if (!tip.isEmpty()) return tip;
            }
            const std::string& cell = Cell(row, column);
            if (role == Qt::ToolTipRole && cell.empty()) return {};
            return ShownText(cell);
        }
        case Qt::FontRole: {
            if (!italicSource_ || !italicSource_(row, column)) return {};
            QFont font;
            font.setItalic(true);
            return font;
        }
        case Qt::TextAlignmentRole: {
            // The record texts are read from their start, however wide the
            // column has grown.
            const bool record =
                column == engine::kColumnFirstContent || column == engine::kColumnLastContent;
            return QVariant::fromValue(
                Qt::AlignVCenter |
                (!record && engine::WaybillColumns()[static_cast<size_t>(column)].align ==
                                engine::ColumnAlign::Centre
                     ? Qt::AlignHCenter
                     : Qt::AlignLeft));
        }
        case Qt::ForegroundRole:
        case Qt::BackgroundRole: {
            if (!colours_) return {};
            const auto entry = colours_->Get(row);
            if (!entry) return {};
            const QColor colour =
                ColourOf(role == Qt::ForegroundRole ? entry->text : entry->background);
            if (!colour.isValid()) return {};
            return QBrush(colour);
        }
        default:
            return {};
    }
}

QVariant WaybillTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= engine::kColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const auto& column = engine::WaybillColumns()[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return FromGbk(column.title);
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (column.align == engine::ColumnAlign::Centre ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    return {};
}

Qt::ItemFlags WaybillTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == engine::kColumnRemark) flags |= Qt::ItemIsEditable;
    return flags;
}

bool WaybillTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        index.column() != engine::kColumnRemark) {
        return false;
    }
    emit remarkEdited(index.row(), value.toString());
    return true;
}

int WaybillTableModel::AppendRow() {
    const int row = RowCount();
    beginInsertRows(QModelIndex(), row, row);
    rows_.emplace_back();
    endInsertRows();
    CountRows(rows_.end() - 1, rows_.end(), 1);
    return row;
}

void WaybillTableModel::AppendRows(std::vector<Cells> rows) {
    if (rows.empty()) return;
    const int first = RowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (Cells& cells : rows) rows_.push_back(Stored(std::move(cells)));
    endInsertRows();
    CountRows(rows_.begin() + first, rows_.end(), 1);
}

void WaybillTableModel::AppendRows(size_t count, const std::function<void(size_t, Cells&)>& fill) {
    if (count == 0) return;
    const int first = RowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    rows_.reserve(rows_.size() + count);
    Cells cells;
    for (size_t i = 0; i < count; ++i) {
        fill(i, cells);
        rows_.push_back(Stored(std::move(cells)));
        for (std::string& cell : cells) cell.clear();  // moved from: empty again
    }
    endInsertRows();
    CountRows(rows_.begin() + first, rows_.end(), 1);
}

const std::string& WaybillTableModel::RawCell(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= engine::kColumnCount) {
        return EmptyText();
    }
    return CellOf(rows_[static_cast<size_t>(row)], column);
}

WaybillTableModel::Cells WaybillTableModel::Row(int row) const {
    Cells cells;
    if (row < 0 || row >= RowCount()) return cells;
    for (int column = 0; column < engine::kColumnCount; ++column) {
        cells[static_cast<size_t>(column)] = Cell(row, column);
    }
    return cells;
}

const std::string& WaybillTableModel::Cell(int row, int column) const {
    const std::string& cell = RawCell(row, column);
    if (column != lazyColumn_ || cell != NotLoaded()) return cell;
    // Reading a cell does not change what the model shows: only the text
    // held for it arrives.
    auto& held = const_cast<std::string&>(cell);
    held = lazySource_ ? lazySource_(rows_[static_cast<size_t>(row)].waybill) : std::string();
    return held;
}

const std::string& WaybillTableModel::NotLoaded() {
    static const std::string marker("\0not loaded\0", 12);
    return marker;
}

void WaybillTableModel::SetLazyCellSource(int column, LazyCellSource source) {
    lazyColumn_ = column;
    lazySource_ = std::move(source);
}

void WaybillTableModel::EditRow(int row, const std::function<void(Cells&)>& edit) {
    if (row < 0 || row >= RowCount()) return;
    StoredRow& stored = rows_[static_cast<size_t>(row)];
    // The cells are lent out whole and taken back as edited.
    Cells cells = Unstored(std::move(stored));
    const auto giveBack = [&] { stored = Stored(std::move(cells)); };
    if (tallyColumn_ < 0) {
        edit(cells);
        giveBack();
        return;
    }
    const size_t column = static_cast<size_t>(tallyColumn_);
    std::string before = cells[column];
    edit(cells);
    const std::string after = cells[column];
    giveBack();
    if (after == before) return;
    if (--tally_[before] == 0) tally_.erase(before);
    ++tally_[after];
    emit tallyChanged();
}

void WaybillTableModel::RowsChanged(int first, int last) {
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, engine::kColumnCount - 1));
}

void WaybillTableModel::SetCell(int row, int column, std::string text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= engine::kColumnCount) return;
    StoredRow& stored = rows_[static_cast<size_t>(row)];
    if (CellOf(stored, column) == text) return;
    std::string& cell = MutableCellOf(stored, column);
    if (column == tallyColumn_) {
        if (--tally_[cell] == 0) tally_.erase(cell);
        ++tally_[text];
    }
    cell = std::move(text);
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    if (column == tallyColumn_) emit tallyChanged();
}

int WaybillTableModel::FindRow(int column, std::string_view text) const {
    if (column < 0 || column >= engine::kColumnCount) return -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (CellOf(rows_[i], column) == text) return static_cast<int>(i);
    }
    return -1;
}

void WaybillTableModel::DeleteAllRows() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
    if (tallyColumn_ >= 0) {
        tally_.clear();
        emit tallyChanged();
    }
}

std::vector<WaybillTableModel::Cells> WaybillTableModel::TakeRows(int first, int count) {
    first = std::clamp(first, 0, RowCount());
    count = std::clamp(count, 0, RowCount() - first);
    if (count == 0) return {};
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    const auto begin = rows_.begin() + first;
    std::vector<Cells> taken;
    taken.reserve(static_cast<size_t>(count));
    for (auto it = begin; it != begin + count; ++it) taken.push_back(Unstored(std::move(*it)));
    rows_.erase(begin, begin + count);
    endRemoveRows();
    CountRows(taken.begin(), taken.end(), -1);
    return taken;
}

void WaybillTableModel::InsertRows(int row, std::vector<Cells> rows) {
    if (rows.empty()) return;
    row = std::clamp(row, 0, RowCount());
    const int count = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), row, row + count - 1);
    std::vector<StoredRow> stored;
    stored.reserve(rows.size());
    for (Cells& cells : rows) stored.push_back(Stored(std::move(cells)));
    rows_.insert(rows_.begin() + row, std::make_move_iterator(stored.begin()),
                 std::make_move_iterator(stored.end()));
    endInsertRows();
    CountRows(rows_.begin() + row, rows_.begin() + row + count, 1);
}

void WaybillTableModel::RenumberRows() {
    int firstChanged = -1;
    int lastChanged = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        std::string number = std::to_string(i + 1);
        std::string& cell = rows_[i].number;
        if (cell == number) continue;
        cell = std::move(number);
        if (firstChanged < 0) firstChanged = static_cast<int>(i);
        lastChanged = static_cast<int>(i);
    }
    if (firstChanged >= 0) {
        emit dataChanged(index(firstChanged, engine::kColumnNumber),
                         index(lastChanged, engine::kColumnNumber),
                         {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    }
}

void WaybillTableModel::TallyColumn(int column) {
    tallyColumn_ = column >= 0 && column < engine::kColumnCount ? column : -1;
    tally_.clear();
    CountRows(rows_.begin(), rows_.end(), 1);
}

int WaybillTableModel::TallyOf(const std::string& text) const {
    const auto found = tally_.find(text);
    return found == tally_.end() ? 0 : found->second;
}

template <typename Iterator>
void WaybillTableModel::CountRows(Iterator begin, Iterator end, int delta) {
    if (tallyColumn_ < 0 || begin == end) return;
    for (Iterator it = begin; it != end; ++it) {
        const std::string& cell = TallyText(*it);
        if ((tally_[cell] += delta) == 0) tally_.erase(cell);
    }
    emit tallyChanged();
}

void WaybillTableModel::SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) {
    if (!colours_ || row < 0) return;
    colours_->Set(row, textColour, background);
    bool post = false;
    {
        std::lock_guard lock(repaintMutex_);
        if (dirtyLast_ < dirtyFirst_) {
            dirtyFirst_ = dirtyLast_ = row;
        } else {
            dirtyFirst_ = std::min(dirtyFirst_, row);
            dirtyLast_ = std::max(dirtyLast_, row);
        }
        post = !repaintPosted_;
        repaintPosted_ = true;
    }
    // Posted, never sent: a worker must not wait for the GUI thread here.
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { FlushRepaint(); }, Qt::QueuedConnection);
}

void WaybillTableModel::FlushRepaint() {
    int first = 0;
    int last = -1;
    {
        std::lock_guard lock(repaintMutex_);
        first = dirtyFirst_;
        last = dirtyLast_;
        dirtyFirst_ = 0;
        dirtyLast_ = -1;
        repaintPosted_ = false;
    }
    last = std::min(last, RowCount() - 1);
    if (last < first) return;
    emit dataChanged(index(first, 0), index(last, engine::kColumnCount - 1),
                     {Qt::ForegroundRole, Qt::BackgroundRole});
}

}  // namespace quillo::toolkit
