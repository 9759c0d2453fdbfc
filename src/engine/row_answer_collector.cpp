/*
 * Stands between a worker and the rows: writes to the worker's own row are recorded in order in
 * one RowAnswer, while writes to other rows go directly to the host. A second record, by column,
 * lets the worker read back its own cells before the rows have them. Deliver hands the answer over
 * and then tells the observer, if there is one and the worker reported a finished row. There is no
 * lock here, so calls on one collector must not overlap.
 */
#include "engine/row_answer_collector.h"

#include <utility>

namespace quillo::engine {

RowAnswerCollector::RowAnswerCollector(QueryHost& rows, int row, std::string number)
    : rows_(rows), observer_(rows.Observer()), number_(std::move(number)) {
    answer_.row = row;
}

std::string RowAnswerCollector::GetCell(int row, int column) {
    if (row == answer_.row && column >= 0 && column < kColumnCount) {
        // What the worker wrote reads back as written.
        if (const auto& written = written_[static_cast<size_t>(column)]) return *written;
        if (column == kColumnWaybill && !number_.empty()) return number_;
    }
    return rows_.GetCell(row, column);
}

void RowAnswerCollector::SetCell(int row, int column, const std::string& text) {
    if (row != answer_.row || column < 0 || column >= kColumnCount) {
        rows_.SetCell(row, column, text);
        return;
    }
    // Only the latest text per column is kept for reading back, but each write stays in the
    // answer: after "a" and then "b", GetCell gives "b" and the answer holds both.
    written_[static_cast<size_t>(column)] = text;
    RowAnswer::Write write;
    write.kind = RowAnswer::Write::Kind::Cell;
    write.column = column;
    write.text = text;
    answer_.writes.push_back(std::move(write));
}

void RowAnswerCollector::SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) {
    if (row != answer_.row) {
        rows_.SetRowColour(row, textColour, background);
        return;
    }
    RowAnswer::Write write;
    write.kind = RowAnswer::Write::Kind::Colour;
    write.textColour = textColour;
    write.background = background;
    answer_.writes.push_back(std::move(write));
}

void RowAnswerCollector::AppendArrivalNotice(const std::string& notice) {
    RowAnswer::Write write;
    write.kind = RowAnswer::Write::Kind::ArrivalNotice;
    write.text = notice;
    answer_.writes.push_back(std::move(write));
}

void RowAnswerCollector::AppendExceptionNotice(const std::string& notice) {
    RowAnswer::Write write;
    write.kind = RowAnswer::Write::Kind::ExceptionNotice;
    write.text = notice;
    answer_.writes.push_back(std::move(write));
}

void RowAnswerCollector::ApplyAnswer(RowAnswer answer) {
    if (answer.row != answer_.row) {
        rows_.ApplyAnswer(std::move(answer));
        return;
    }
    // A worker that hands over an answer itself: it joins the one kept here.
    for (RowAnswer::Write& write : answer.writes) {
        if (write.kind == RowAnswer::Write::Kind::Cell && write.column >= 0 &&
            write.column < kColumnCount) {
            // Copied before the write is moved below, after which its text can't be relied on.
            written_[static_cast<size_t>(write.column)] = write.text;
        }
        answer_.writes.push_back(std::move(write));
    }
}

void RowAnswerCollector::Deliver() {
    if (delivered_) return;
    delivered_ = true;
    // Passed as a copy, because the loop below still reads the writes for their colour.
    if (!answer_.writes.empty()) rows_.ApplyAnswer(answer_);
    if (!finished_ || observer_ == nullptr) return;
    // The colour the answer gives, which the rows may not show yet.
    for (const RowAnswer::Write& write : answer_.writes) {
        // The loop runs to the end, so of several colours the last one written counts.
        if (write.kind != RowAnswer::Write::Kind::Colour) continue;
        finished_->coloured = true;
        finished_->textColour = write.textColour;
        finished_->background = write.background;
    }
    observer_->RowFinished(*finished_);
}

}  // namespace quillo::engine
