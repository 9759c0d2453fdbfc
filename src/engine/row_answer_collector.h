// The host a batch run gives each worker: what the worker writes into its
// own row (cells, colour, notices) is kept and handed to the rows once, as
// one RowAnswer, when the worker is done; then the results keeper hears of
// the finished row. Reads of the row's number are answered from what the
// run read when it started the worker, so an answered row costs the rows
// one call, which need not wait. Everything else passes straight on.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/query_host.h"
#include "engine/result_observer.h"

namespace quillo::engine {

class RowAnswerCollector : public QueryHost, private ResultObserver {
public:
    // `number`: the row's waybill number as the run read it (empty: ask the rows).
    RowAnswerCollector(QueryHost& rows, int row, std::string number);

    int RowCount() override { return rows_.RowCount(); }
    std::string GetCell(int row, int column) override;
    void SetCell(int row, int column, const std::string& text) override;
    void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) override;
    void AppendArrivalNotice(const std::string& notice) override;
    void AppendExceptionNotice(const std::string& notice) override;
    void ApplyAnswer(RowAnswer answer) override;
    ResultObserver* Observer() override { return observer_ != nullptr ? this : nullptr; }
    ParcelHints HintsFor(const std::string& number) override { return rows_.HintsFor(number); }
    void RememberCarrier(const std::string& number, const std::string& carrier) override {
        rows_.RememberCarrier(number, carrier);
    }

    // The worker is done: the answer goes to the rows, then the finished row
    // to the results keeper. Once.
    void Deliver();

private:
    // ResultObserver: asked at once; the finished row waits for Deliver.
    bool KeepsGoodResult(const std::array<std::string, kColumnCount>& cells) override {
        return observer_->KeepsGoodResult(cells);
    }
    bool WantsNotice(const std::string& number, const std::string& notice) override {
        return observer_->WantsNotice(number, notice);
    }
    void RowFinished(const FinishedRow& row) override { finished_ = row; }

    QueryHost& rows_;
    ResultObserver* const observer_;
    RowAnswer answer_;
    std::array<std::optional<std::string>, kColumnCount> written_;
    std::string number_;
    std::optional<FinishedRow> finished_;
    bool delivered_ = false;
};

}  // namespace quillo::engine
