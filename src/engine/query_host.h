// What a query worker needs of the window: the rows of the main list, the row
// colours and the arrival popup's notice box.
//
// Contract: every call may come from any thread. The window serves each call
// on its own (GUI) thread and returns only when the call is done, so single
// calls never interleave. Texts are GBK.
#pragma once

#include <cstdint>
#include <string>

namespace quillo::engine {

// COLORREF values, 0x00BBGGRR.
inline constexpr std::uint32_t kColourBlue = 0xFF0000;
inline constexpr std::uint32_t kColourRed = 0x0000FF;
inline constexpr std::uint32_t kColourBlack = 0x000000;
inline constexpr std::uint32_t kColourPurple = 0xFF0090;
// Stands for the list's own default colour.
inline constexpr std::uint32_t kColourDefault = 0xFF000000;

class ResultObserver;

class QueryHost {
public:
    virtual ~QueryHost() = default;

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
};

}  // namespace quillo::engine
