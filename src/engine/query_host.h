// What a query worker needs of the window: the rows of the main list, the row
// colours and the arrival popup's notice box.
//
// Contract: every call may come from any thread. The window serves each call
// on its own (GUI) thread and returns only when the call is done, so single
// calls never interleave. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillo::engine {

// COLORREF values, 0x00BBGGRR.
inline constexpr std::uint32_t kColourBlue = 0xFF0000;
inline constexpr std::uint32_t kColourRed = 0x0000FF;
inline constexpr std::uint32_t kColourBlack = 0x000000;
inline constexpr std::uint32_t kColourPurple = 0xFF0090;
// Stands for the list's own default colour.
inline constexpr std::uint32_t kColourDefault = 0xFF000000;

class ResultObserver;

// What is known about a number besides the number itself (GBK), for the
// services that need a carrier code and sometimes a phone.
struct ParcelHints {
    // The carrier as the carriers table names it ("顺丰速运"), or
    // "kuaidi100:code" / "kdniao:code" for a code the table does not know.
    std::string carrier;
    // The last four digits of the recipient's phone; never the whole number.
    std::string phoneTail;
};

// Everything one query writes into its row, in the order it was written:
// cells, the row's colour, the notices it gives.
struct RowAnswer {
    struct Write {
        enum class Kind { Cell, Colour, ArrivalNotice, ExceptionNotice };
        Kind kind = Kind::Cell;
        int column = 0;         // Cell
        std::string text;       // Cell, notices
        std::uint32_t textColour = 0;  // Colour
        std::uint32_t background = 0;  // Colour
    };
    int row = 0;
    std::vector<Write> writes;
};

class QueryHost {
public:
    virtual ~QueryHost() = default;

    // One query's whole answer for its row, handed over once. A host that
    // shows rows applies it on its own thread in one go, so no view sees
    // half a row, and does not make the caller wait. By default it is
    // written through the calls below, in its order.
    virtual void ApplyAnswer(RowAnswer answer) {
        for (RowAnswer::Write& write : answer.writes) {
            switch (write.kind) {
                case RowAnswer::Write::Kind::Cell:
                    SetCell(answer.row, write.column, write.text);
                    break;
                case RowAnswer::Write::Kind::Colour:
                    SetRowColour(answer.row, write.textColour, write.background);
                    break;
                case RowAnswer::Write::Kind::ArrivalNotice:
                    AppendArrivalNotice(write.text);
                    break;
                case RowAnswer::Write::Kind::ExceptionNotice:
                    AppendExceptionNotice(write.text);
                    break;
            }
        }
    }

    virtual int RowCount() = 0;
    virtual std::string GetCell(int row, int column) = 0;
    virtual void SetCell(int row, int column, const std::string& text) = 0;
    virtual void SetRowColour(int row, std::uint32_t textColour, std::uint32_t background) = 0;
    // Appends `notice` at the end of the arrival popup's notice box and
    // returns when the popup has handled the changed text.
    virtual void AppendArrivalNotice(const std::string& notice) = 0;
    // The same for a parcel that needs a person (the 异常 family under the
    // extended reading): a notice box of its own. A host without one puts
    // it with the arrival notices.
    virtual void AppendExceptionNotice(const std::string& notice) { AppendArrivalNotice(notice); }
    // Who keeps the results of the rows, if anyone: the same object for the
    // host's whole life (see result_observer.h).
    virtual ResultObserver* Observer() { return nullptr; }
    // The carrier and phone tail kept for `number` (none by default).
    virtual ParcelHints HintsFor(const std::string& /*number*/) { return {}; }
    // A service recognised `number`'s carrier: keep it for the next query.
    virtual void RememberCarrier(const std::string& /*number*/, const std::string& /*carrier*/) {}
};

}  // namespace quillo::engine
