// What a query worker tells the one who keeps results: each finished row,
// each arrival notice it is about to give, and whether a failed query may
// leave a row's earlier good result in place. The window supplies one
// through QueryHost::Observer(); without it the worker writes the row as
// before and nothing else happens.
//
// Every call comes from a worker thread and must not wait for the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/query_host.h"
#include "engine/waybill_columns.h"

namespace quillo::engine {

struct FinishedRow {
    int rowIndex = 0;
    std::string number;
    // As the row shows them now; columns 2-7 and 9 are meaningful.
    std::array<std::string, kColumnCount> cells;
    bool succeeded = false;
    std::string reason;  // GBK; why the query failed
    // A failed query that left the row's earlier good result in place
    // (KeepsGoodResult said so): `cells` are that result.
    bool keptEarlierResult = false;
    // The colour this query gave the row, when the one reporting it knows
    // (the row may not show it yet); otherwise the row's colour is read.
    bool coloured = false;
    std::uint32_t textColour = 0;
    std::uint32_t background = 0;
};

class ResultObserver {
public:
    virtual ~ResultObserver() = default;

    // A failed query of a row showing `cells` (columns 2-7 and 9): true keeps
    // them and the row's colour; the worker then writes nothing into the row.
    virtual bool KeepsGoodResult(const std::array<std::string, kColumnCount>& cells) = 0;
    // False drops `notice` for `number`.
    virtual bool WantsNotice(const std::string& number, const std::string& notice) = 0;
    // After the row's last cell write.
    virtual void RowFinished(const FinishedRow& row) = 0;
};

// The row one worker writes, seen through the observer: passes every call on
// to the rows and remembers what it wrote into its own row.
class ObservedRow : public QueryHost {
public:
    ObservedRow(QueryHost& rows, int rowIndex);

    int RowCount() override { return rows_.RowCount(); }
    std::string GetCell(int row, int column) override;
    void SetCell(int row, int column, const std::string& text) override;
    void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) override {
        rows_.SetRowColour(row, textColour, background);
    }
    void AppendArrivalNotice(const std::string& notice) override;
    void AppendExceptionNotice(const std::string& notice) override;
    ResultObserver* Observer() override { return observer_; }
    ParcelHints HintsFor(const std::string& number) override { return rows_.HintsFor(number); }
    void RememberCarrier(const std::string& number, const std::string& carrier) override {
        rows_.RememberCarrier(number, carrier);
    }

    // Before a failed row is written: true when the row keeps its earlier
    // good result (columns 2-7 and 9 and its colour).
    bool KeepsGoodResult();
    // After the last cell write.
    void Finish(bool succeeded, const std::string& reason = {}, bool keptEarlierResult = false);

private:
    QueryHost& rows_;
    ResultObserver* const observer_;
    FinishedRow row_;
};

}  // namespace quillo::engine
