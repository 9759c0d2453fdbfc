// What reading a number file gives (rows of cells, or why it failed), the
// limits that keep a hostile file from taking the machine's memory, and the
// progress and cancel hooks of a read that runs off the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "numbers/sheet_rows.h"

namespace quillo::interop {

struct ReadLimits {
    // The file on disk, checked before it is read.
    std::uint64_t maxFileBytes = 100ull << 20;
    // Every part of a workbook unpacked, together (the zip's own size fields
    // are not trusted: the bytes are counted as they come).
    // The bytes are scanned as they come and never held whole, so this
    // bounds the time a packed bomb takes, not memory: a workbook of a
    // million rows of routes unpacks to more than a gigabyte.
    std::uint64_t maxUnpackedBytes = 4ull << 30;
    // Everything kept while reading, together: shared strings, styles, and
    // the cells of the columns kept (with a fixed charge for every cell,
    // string and style, or for every row once only some columns are kept).
    std::uint64_t maxTextBytes = 256ull << 20;
    // XML fed to the parser without it giving a token back: one text or
    // tag. A spreadsheet cell holds at most 32 767 characters.
    std::uint64_t maxTokenBytes = 4ull << 20;
};

struct ReadControl {
    // Called now and then with the share read so far, 0 to 1000.
    std::function<void(int permille)> progress;
    // Set from another thread to stop the read.
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    void Report(int permille) const {
        if (progress) progress(permille);
    }
};

struct SheetRead {
    std::vector<numbers::SheetRow> rows;
    std::string error;  // GBK, for the notice; empty when the rows were read
    bool cancelled = false;

    bool Ok() const { return error.empty() && !cancelled; }
};

// Where a reader hands the rows it reads, in order: every row with text.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The first rows with text (numbers::kChoiceRows of them, or all the
    // sheet has when it has fewer). Returns the columns the reader keeps of
    // every row after them, ascending (a cell that totals the sheet is kept
    // in any column); nothing to keep every cell. Called once, before Take
    // gets these rows (whole) and the rest.
    virtual std::optional<std::vector<std::size_t>> Choose(
        const std::vector<numbers::SheetRow>& first) = 0;
    virtual void Take(numbers::SheetRow&& row) = 0;
};

// Every row, every cell, into `rows`.
class CollectingSink : public RowSink {
public:
    explicit CollectingSink(std::vector<numbers::SheetRow>& rows) : rows_(rows) {}
    std::optional<std::vector<std::size_t>> Choose(const std::vector<numbers::SheetRow>&) override {
        return std::nullopt;
    }
    void Take(numbers::SheetRow&& row) override { rows_.push_back(std::move(row)); }

private:
    std::vector<numbers::SheetRow>& rows_;
};

// The reader's side of a sink: holds the first rows until the sink chose,
// then says which columns are kept and hands rows on as they end.
class RowFeed {
public:
    // What a row costs once only some columns are kept: the row is handed
    // on, what the sink keeps of it is charged by its cells' bytes and this.
    static constexpr std::uint64_t kRowCost = 48;

    explicit RowFeed(RowSink& sink) : sink_(sink) {}
    // Whether a cell in `column` is kept (every cell until the sink chose).
    bool Keeps(std::size_t column) const {
        return !chosen_ || all_ || (column < kept_.size() && kept_[column]);
    }
    // Only some columns are kept: rows are charged as a whole, not per cell.
    bool Narrowed() const { return chosen_ && !all_; }
    void Row(numbers::SheetRow&& row);
    // The sheet ended: the sink chooses now if it has not yet.
    void End();

private:
    void Decide();

    RowSink& sink_;
    std::vector<numbers::SheetRow> first_;
    std::vector<bool> kept_;
    bool chosen_ = false;
    bool all_ = false;
};

// The failure texts (GBK).
std::string ReadFailure(const char* utf8Reason);

}  // namespace quillo::interop
