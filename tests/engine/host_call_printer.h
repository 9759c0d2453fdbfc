// Readable failure messages for recorded host calls: GBK texts shown as UTF-8.
#pragma once

#include <ostream>

#include "engine/in_memory_host.h"
#include "text/gbk_text.h"

namespace quillo::engine {

inline void PrintTo(const HostCall& call, std::ostream* out) {
    static const char* const kKinds[] = {"RowCount",
                                         "GetCell",
                                         "SetCell",
                                         "SetRowColour",
                                         "AppendArrivalNotice",
                                         "Mark",
                                         "AppendExceptionNotice"};
    *out << kKinds[static_cast<int>(call.kind)] << "(row " << call.row;
    if (call.column >= 0) *out << ", column " << call.column;
    if (call.kind == HostCall::Kind::SetRowColour) {
        *out << std::hex << ", 0x" << call.textColour << ", 0x" << call.background << std::dec;
    }
    if (!call.text.empty()) *out << ", \"" << text::GbkToUtf8(call.text) << "\"";
    *out << ")";
}

}  // namespace quillo::engine
