// The text and background colour of every row position of one list. Set from
// any thread (the query workers), read by the GUI thread when it draws.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace quillo::toolkit {

class RowColourTable {
public:
    struct Entry {
        std::uint32_t text = 0;        // COLORREF 0x00BBGGRR, or 0xFF000000 for default
        std::uint32_t background = 0;
        bool set = false;
    };

    // Any thread. Lengthens the table to row + 1 entries when needed.
    void Set(int row, std::uint32_t text, std::uint32_t background);
    // Any thread. The entry of `row` when its flag is on.
    std::optional<Entry> Get(int row) const;
    // Number of positions, set or not.
    int Size() const;

    // GUI thread, only while no run is active: the entries follow rows that
    // are removed or put back.
    std::vector<Entry> Take(int first, int count);
    void Insert(int row, const std::vector<Entry>& entries);

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace quillo::toolkit
