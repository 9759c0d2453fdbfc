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
QString ShownText(std::string_view cell) {
    // A character has at least one byte.
    if (cell.size() <= WaybillTableModel::kMaxShownCharacters) return FromGbk(cell);
    size_t end = 0;
    for (int shown = 0; shown < WaybillTableModel::kMaxShownCharacters && end < cell.size();
         ++shown) {
        end += text::CharLength(cell, end);
    }
    if (end >= cell.size()) return FromGbk(cell);
    return FromGbk(cell.substr(0, end)) + QChar(0x2026);
}

}  // namespace

WaybillTableModel::WaybillTableModel(bool coloured, QObject* parent)
    : QAbstractTableModel(parent),
      colours_(coloured ? std::make_unique<RowColourTable>() : nullptr) {}

int WaybillTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int WaybillTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : engine::kColumnCount + ExtraColumnCount();
}

void WaybillTableModel::SetExtraColumns(std::vector<ExtraColumn> columns) {
    if (!extraColumns_.empty()) {
        beginRemoveColumns(QModelIndex(), engine::kColumnCount,
                           engine::kColumnCount + ExtraColumnCount() - 1);
        extraColumns_.clear();
        endRemoveColumns();
    }
    if (columns.empty()) return;
    beginInsertColumns(QModelIndex(), engine::kColumnCount,
                       engine::kColumnCount + static_cast<int>(columns.size()) - 1);
    extraColumns_ = std::move(columns);
    endInsertColumns();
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
    if (column >= engine::kColumnCount) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole: {
                const QString text =
                    extraColumns_[static_cast<size_t>(column - engine::kColumnCount)].text(row);
                if (role == Qt::ToolTipRole && text.isEmpty()) return {};
                return text;
            }
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
            case Qt::ForegroundRole:
            case Qt::BackgroundRole:
                break;  // the row's colours, as below
            default:
                return {};
        }
    }
    switch (role) {
        case Qt::EditRole:
            return FromGbk(Cell(row, column));
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            if (role == Qt::ToolTipRole) {
                for (const ToolTipSource& source : toolTipSources_) {
                    QString tip = source(row, column);
                    if (!tip.isEmpty()) return tip;
                }
            }
            const std::string_view cell = Cell(row, column);
            if (role == Qt::ToolTipRole && cell.empty()) return {};
            return ShownText(cell);
        }
        case Qt::FontRole: {
            // A kept older result after a failed query: its status in italics.
            const bool stale = column == engine::kColumnStatus && rows_.Stale(row);
            if (!stale && (!italicSource_ || !italicSource_(row, column))) return {};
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
    if (orientation == Qt::Horizontal && section >= engine::kColumnCount &&
        section < engine::kColumnCount + ExtraColumnCount()) {
        if (role == Qt::DisplayRole) {
            return extraColumns_[static_cast<size_t>(section - engine::kColumnCount)].title;
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignHCenter);
        }
        return {};
    }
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

void WaybillTableModel::TellTally(std::uint64_t generation) {
    if (rows_.TallyGeneration() != generation) emit tallyChanged();
}

int WaybillTableModel::AppendRow() {
    const int row = RowCount();
    const std::uint64_t generation = rows_.TallyGeneration();
    beginInsertRows(QModelIndex(), row, row);
    origins_.clear();
    rows_.Append(Cells{});
    endInsertRows();
    TellTally(generation);
    return row;
}

void WaybillTableModel::AppendRows(std::vector<Cells> rows) {
    if (rows.empty()) return;
    const int first = RowCount();
    const std::uint64_t generation = rows_.TallyGeneration();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    origins_.clear();
    rows_.Reserve(static_cast<size_t>(first) + rows.size());
    for (Cells& cells : rows) rows_.Append(std::move(cells));
    endInsertRows();
    TellTally(generation);
}

void WaybillTableModel::AppendRows(size_t count, const std::function<void(size_t, Cells&)>& fill) {
    if (count == 0) return;
    const int first = RowCount();
    const std::uint64_t generation = rows_.TallyGeneration();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    origins_.clear();
    rows_.Append(count, fill);
    endInsertRows();
    TellTally(generation);
}

std::string_view WaybillTableModel::RawCell(int row, int column) const {
    return rows_.RawCell(row, column);
}

WaybillTableModel::Cells WaybillTableModel::Row(int row) const { return rows_.Row(row); }

std::string_view WaybillTableModel::Cell(int row, int column) const {
    return rows_.Cell(row, column);
}

std::string_view WaybillTableModel::NotLoaded() { return parcels::ParcelRows::NotLoaded(); }

void WaybillTableModel::SetLazyCellSource(int column, LazyCellSource source) {
    rows_.SetLazySource(column, std::move(source));
}

void WaybillTableModel::EditRow(int row, const std::function<void(Cells&)>& edit) {
    if (row < 0 || row >= RowCount()) return;
    const std::uint64_t generation = rows_.TallyGeneration();
    rows_.EditRow(row, edit);
    TellTally(generation);
}

void WaybillTableModel::RowsChanged(int first, int last) {
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, engine::kColumnCount - 1));
}

void WaybillTableModel::SetCell(int row, int column, std::string text) {
    const std::uint64_t generation = rows_.TallyGeneration();
    if (!rows_.SetCell(row, column, std::move(text))) return;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    TellTally(generation);
}

void WaybillTableModel::MarkAnswered(int row, bool noScan) {
    if (row < 0 || row >= RowCount()) return;
    const std::uint64_t generation = rows_.TallyGeneration();
    rows_.MarkAnswered(row, noScan);
    RowsChanged(row, row);
    TellTally(generation);
}

void WaybillTableModel::MarkStale(int row, std::string reason, std::int64_t failedAt) {
    if (row < 0 || row >= RowCount()) return;
    const std::uint64_t generation = rows_.TallyGeneration();
    rows_.MarkStale(row, std::move(reason), failedAt);
    RowsChanged(row, row);
    TellTally(generation);
}

void WaybillTableModel::MarkFailed(int row) {
    if (row < 0 || row >= RowCount()) return;
    const std::uint64_t generation = rows_.TallyGeneration();
    rows_.MarkFailed(row);
    RowsChanged(row, row);
    TellTally(generation);
}

int WaybillTableModel::FindRow(int column, std::string_view text) const {
    return rows_.Find(column, text);
}

void WaybillTableModel::DeleteAllRows() {
    if (RowCount() == 0) return;
    beginResetModel();
    origins_.clear();
    rows_.Clear();
    endResetModel();
    emit tallyChanged();
}

std::vector<WaybillTableModel::Record> WaybillTableModel::TakeRows(int first, int count) {
    first = std::clamp(first, 0, RowCount());
    count = std::clamp(count, 0, RowCount() - first);
    if (count == 0) return {};
    const std::uint64_t generation = rows_.TallyGeneration();
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    origins_.clear();
    std::vector<Record> taken = rows_.Take(first, count);
    endRemoveRows();
    TellTally(generation);
    return taken;
}

void WaybillTableModel::InsertRows(int row, std::vector<Record> rows) {
    if (rows.empty()) return;
    row = std::clamp(row, 0, RowCount());
    const int count = static_cast<int>(rows.size());
    const std::uint64_t generation = rows_.TallyGeneration();
    beginInsertRows(QModelIndex(), row, row + count - 1);
    origins_.clear();
    rows_.Insert(row, std::move(rows));
    endInsertRows();
    TellTally(generation);
}

void WaybillTableModel::BeginRun() {
    const auto [first, last] = rows_.BeginRun();
    RowsChanged(first, last);
}

void WaybillTableModel::CopiedFrom(const parcels::ParcelRows& main,
                                   const std::vector<int>& mainRows) {
    origins_.clear();
    if (static_cast<int>(mainRows.size()) != RowCount()) return;
    const std::uint64_t generation = rows_.TallyGeneration();
    origins_.reserve(mainRows.size());
    int first = RowCount();
    int last = -1;
    for (size_t i = 0; i < mainRows.size(); ++i) {
        const int row = mainRows[i];
        origins_.push_back(main.IdOf(row));
        const std::uint8_t marks = main.Marks(row);
        if (marks == 0 && rows_.Marks(static_cast<int>(i)) == 0) continue;
        rows_.CopyQueryState(static_cast<int>(i), marks, main.Note(row));
        first = std::min(first, static_cast<int>(i));
        last = static_cast<int>(i);
    }
    RowsChanged(first, last);
    TellTally(generation);
}

parcels::RowId WaybillTableModel::OriginOf(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= origins_.size()) return parcels::kNoRowId;
    return origins_[static_cast<size_t>(row)];
}

void WaybillTableModel::RenumberRows() {
    const auto [first, last] = rows_.Renumber();
    if (first <= last) {
        emit dataChanged(index(first, engine::kColumnNumber), index(last, engine::kColumnNumber),
                         {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    }
}

void WaybillTableModel::TallyColumn(int column) {
    rows_.TallyColumn(column);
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
