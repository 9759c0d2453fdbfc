// What reading a number file gives (rows of cells, or why it failed), the
// limits that keep a hostile file from taking the machine's memory, and the
// progress and cancel hooks of a read that runs off the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numbers/sheet_rows.h"

namespace quillo::interop {

struct ReadLimits {
    // The file on disk, checked before it is read.
    std::uint64_t maxFileBytes = 100ull << 20;
    // Every part of a workbook unpacked, together (the zip's own size fields
    // are not trusted: the bytes are counted as they come).
    std::uint64_t maxUnpackedBytes = 256ull << 20;
    // Everything kept while reading, together: cell texts, shared strings,
    // styles, and a fixed charge for every cell, string and style.
    std::uint64_t maxTextBytes = 64ull << 20;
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

// The failure texts (GBK).
std::string ReadFailure(const char* utf8Reason);

}  // namespace quillo::interop
