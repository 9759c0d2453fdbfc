// The rows of one list control as a Qt table: a thin model over the list's
// records (parcels::ParcelRows: ten columns of GBK text per row, the query
// state and the tally), converted to QString only for display, so bytes that
// are not valid GBK are kept exactly. A coloured model also owns the row
// colour table and answers ForegroundRole and BackgroundRole from it.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/waybill_columns.h"
#include "parcels/parcel_rows.h"
#include "toolkit/row_colour_table.h"

namespace quillo::toolkit {

class WaybillTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // A list shows at most this many characters of a cell (and "…").
    static constexpr int kMaxShownCharacters = 1000;

    using Cells = parcels::Cells;

    // `coloured`: the rows get the colours set through SetRowColour; a model
    // without colours draws every row in the list's default colours.
    explicit WaybillTableModel(bool coloured, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the remark column is editable; the edit is not applied here but
    // handed on through remarkEdited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // GUI thread. Texts are GBK.
    int AppendRow();                           // index of the new, empty row
    void AppendRows(std::vector<Cells> rows);  // one insertion for many rows
    // One insertion of `count` rows, each filled in place by fill(i, cells).
    void AppendRows(size_t count, const std::function<void(size_t, Cells&)>& fill);
    // Room for `rows` rows in all, so appending many in chunks moves nothing.
    void Reserve(size_t rows) { rows_.Reserve(rows); }
    int RowCount() const { return rows_.Count(); }
    // The records under the model: read them freely; write through the
    // model, which tells the views.
    const parcels::ParcelRows& Rows() const { return rows_; }
    // The empty text for a cell outside the table. A cell still NotLoaded
    // is fetched from the lazy cell source here, once. The view stays good
    // until the row is written again (see ParcelRows).
    std::string_view Cell(int row, int column) const;
    // The cell as held, NotLoaded included.
    std::string_view RawCell(int row, int column) const;
    void SetCell(int row, int column, std::string text);
    // Many cells of many rows: edit rows with EditRow (which keeps the tally),
    // then announce the changed range once with RowsChanged.
    void EditRow(int row, const std::function<void(Cells&)>& edit);
    void RowsChanged(int first, int last);
    // A tooltip for a cell other than its own text. Sources are asked in the
    // order they were added; the first answer that is not empty is shown, and
    // when none answers, the cell's text.
    using ToolTipSource = std::function<QString(int row, int column)>;
    void AddToolTipSource(ToolTipSource source) { toolTipSources_.push_back(std::move(source)); }
    // Columns after the ten, each with a title and a text per row (shown and
    // as tooltip). None by default; setting them removes the former ones.
    struct ExtraColumn {
        QString title;
        std::function<QString(int row)> text;
    };
    void SetExtraColumns(std::vector<ExtraColumn> columns);
    int ExtraColumnCount() const { return static_cast<int>(extraColumns_.size()); }
    // Cells drawn in italics (e.g. a result that is no longer current).
    using ItalicSource = std::function<bool(int row, int column)>;
    void SetItalicSource(ItalicSource source) { italicSource_ = std::move(source); }
    // A copy of every cell of the row (a cell not loaded yet is fetched).
    Cells Row(int row) const;

    // A column whose texts may be left out until they are read (long routes
    // kept elsewhere): such a cell holds NotLoaded(), and the first read
    // fetches its text from `source` by the row's waybill number.
    using LazyCellSource = std::function<std::string(const std::string& waybillNumber)>;
    void SetLazyCellSource(int column, LazyCellSource source);
    static std::string_view NotLoaded();
    // First row, from the top, whose cell in `column` equals `text` byte for
    // byte; -1 when none.
    int FindRow(int column, std::string_view text) const;
    void DeleteAllRows();
    // Removes rows [first, first + count) and returns them whole (their
    // ids, cells and query state). The colour table is not touched; a
    // caller that wants the colours to follow the rows moves them with
    // Colours()->Take / Insert.
    using Record = parcels::ParcelRows::Record;
    std::vector<Record> TakeRows(int first, int count);
    void InsertRows(int row, std::vector<Record> rows);
    // Column 0 of every row set to its 1-based position.
    void RenumberRows();

    // A list of copies (a filter's snapshot): for each row, the id of the
    // row of the main list it was copied from, so an edit or an export of a
    // copy reaches its main row whatever has changed since. Rows added or
    // removed afterwards forget them.
    // Row i is the copy of row mainRows[i] of `main`: it takes that row's id
    // as its origin and its query state as it is.
    void CopiedFrom(const parcels::ParcelRows& main, const std::vector<int>& mainRows);
    // kNoRowId when `row` is not a copy.
    parcels::RowId OriginOf(int row) const;

    // Keeps a count of each distinct text of `column` (one column at most),
    // updated on every write, so counting never rescans the rows.
    void TallyColumn(int column);
    // Rows whose tallied cell equals `text`.
    int TallyOf(std::string_view text) const { return rows_.TallyOf(text); }
    // Every distinct text of the tallied column with its count.
    const parcels::ParcelRows::TallyMap& Tally() const { return rows_.Tally(); }
    // Rows per family (query state included), in family order.
    const std::array<int, engine::kStatusFamilyCount>& FamilyCounts() const {
        return rows_.FamilyCounts();
    }

    // ---- query state (GUI thread); each repaints the row and updates the tally
    void MarkAnswered(int row, bool noScan);
    void MarkStale(int row, std::string reason, std::int64_t failedAt);
    void MarkFailed(int row);
    // A run starts: "changed in this run" is counted afresh; the rows that
    // lose their marks are repainted and the live views look at them again.
    void BeginRun();

    // Any thread. Stores the colours and posts one repaint for all rows
    // changed since the last one; never waits for the GUI thread.
    void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background);
    bool IsColoured() const { return colours_ != nullptr; }
    // The colour table of a coloured model, null otherwise.
    RowColourTable* Colours() { return colours_.get(); }
    const RowColourTable* Colours() const { return colours_.get(); }

    // COLORREF (0x00BBGGRR) as a QColor; 0xFF000000 (default) gives an invalid QColor.
    static QColor ColourOf(std::uint32_t colorref);

signals:
    void remarkEdited(int row, const QString& text);
    // The counts of the tallied column changed.
    void tallyChanged();

private:
    void FlushRepaint();
    // Emits tallyChanged when the counts moved since `generation`.
    void TellTally(std::uint64_t generation);

    parcels::ParcelRows rows_;
    std::vector<ToolTipSource> toolTipSources_;
    std::vector<ExtraColumn> extraColumns_;
    ItalicSource italicSource_;
    std::unique_ptr<RowColourTable> colours_;
    std::vector<parcels::RowId> origins_;

    std::mutex repaintMutex_;
    bool repaintPosted_ = false;
    int dirtyFirst_ = 0;
    int dirtyLast_ = -1;
};

}  // namespace quillo::toolkit
