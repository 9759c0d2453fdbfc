// A QueryHost that keeps the rows in memory, for tests and benchmarks. Every
// call is served under one lock, as the window serves each call on its own
// thread, and is recorded in the order it was served.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/query_host.h"
#include "engine/waybill_columns.h"

namespace quillo::engine {

struct HostCall {
    // Mark: an event of the test's own (RecordMark), e.g. a permit given back.
    enum class Kind {
        RowCount,
        GetCell,
        SetCell,
        SetRowColour,
        AppendArrivalNotice,
        Mark,
        AppendExceptionNotice
    };
    Kind kind;
    int row = -1;
    int column = -1;
    std::string text;  // SetCell: the text written; AppendArrivalNotice: the notice; Mark: label
    std::uint32_t textColour = 0;
    std::uint32_t background = 0;

    bool operator==(const HostCall&) const = default;

    static HostCall Count() { return {Kind::RowCount, -1, -1, {}, 0, 0}; }
    static HostCall Get(int row, int column) { return {Kind::GetCell, row, column, {}, 0, 0}; }
    static HostCall Set(int row, int column, std::string text) {
        return {Kind::SetCell, row, column, std::move(text), 0, 0};
    }
    static HostCall Colour(int row, std::uint32_t textColour, std::uint32_t background) {
        return {Kind::SetRowColour, row, -1, {}, textColour, background};
    }
    static HostCall Notice(std::string notice) {
        return {Kind::AppendArrivalNotice, -1, -1, std::move(notice), 0, 0};
    }
    static HostCall ExceptionNotice(std::string notice) {
        return {Kind::AppendExceptionNotice, -1, -1, std::move(notice), 0, 0};
    }
    static HostCall Mark(int row, std::string label) {
        return {Kind::Mark, row, -1, std::move(label), 0, 0};
    }
};

struct RowColour {
    std::uint32_t text;
    std::uint32_t background;
    bool operator==(const RowColour&) const = default;
};

class InMemoryHost : public QueryHost {
public:
    InMemoryHost() = default;

    // Appends a row as number entry does: column 0 the running number,
    // column 1 `waybillNumber`. Returns the row index. Not recorded.
    int AppendRow(const std::string& waybillNumber);

    // QueryHost. A row index out of range reads as empty and writes nothing
    // (the call is still recorded).
    int RowCount() override;
    std::string GetCell(int row, int column) override;
    void SetCell(int row, int column, const std::string& text) override;
    void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) override;
    void AppendArrivalNotice(const std::string& notice) override;
    void AppendExceptionNotice(const std::string& notice) override;

    // Puts an event of the caller's own into the call log, in order with the
    // host calls (a test records a permit release this way).
    void RecordMark(int row, const std::string& label);

    // Inspection; not recorded.
    std::string Cell(int row, int column) const;
    std::optional<RowColour> ColourOf(int row) const;  // none until SetRowColour
    std::string ArrivalNotices() const;                 // the whole notice box
    std::string ExceptionNotices() const;               // the exceptions' box
    std::vector<HostCall> Calls() const;
    std::vector<HostCall> CallsForRow(int row) const;  // notices carry no row: left out
    void ClearCalls();

private:
    struct Row {
        std::array<std::string, kColumnCount> cells;
        std::optional<RowColour> colour;
    };

    bool HasRow(int row) const;  // under mutex_

    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::string notices_;
    std::string exceptionNotices_;
    std::vector<HostCall> calls_;
};

}  // namespace quillo::engine
