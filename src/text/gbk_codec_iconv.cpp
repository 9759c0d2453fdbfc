/*
 * Converts text through one iconv descriptor, opened in the constructor for the chosen direction
 * and closed in the destructor. A failed open is kept as the value ok() tests for, so ok() must
 * hold before Convert is called. Convert advances the caller's pointer and count as input is
 * consumed, so the caller can skip a refused character and call again.
 */
#include "text/gbk_codec.h"

#include <cerrno>
#include <iconv.h>

namespace quillo::text::detail {
namespace {
iconv_t Cd(void* handle) { return reinterpret_cast<iconv_t>(handle); }
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t Open(GbkCodec::Direction direction) {
    switch (direction) {
        case GbkCodec::Direction::Utf8ToGbk: return iconv_open("CP936", "UTF-8");
        case GbkCodec::Direction::GbkToUtf8: return iconv_open("UTF-8", "CP936");
        case GbkCodec::Direction::Utf8ToGb18030: return iconv_open("GB18030", "UTF-8");
        case GbkCodec::Direction::Gb18030ToUtf8: return iconv_open("UTF-8", "GB18030");
    }
    return kNoConverter;
}
}  // namespace

GbkCodec::GbkCodec(Direction direction)
    : direction_(direction), handle_(reinterpret_cast<void*>(Open(direction))) {}

GbkCodec::~GbkCodec() {
    if (ok()) iconv_close(Cd(handle_));
}

bool GbkCodec::ok() const { return Cd(handle_) != kNoConverter; }

bool GbkCodec::Convert(const char*& in, std::size_t& inLeft, std::string& out) {
    // An iconv_t keeps shift state: reset it for every piece.
    iconv(Cd(handle_), nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        char* inPtr = const_cast<char*>(in);
        const std::size_t rc = iconv(Cd(handle_), &inPtr, &inLeft, &outPtr, &outLeft);
        in = inPtr;
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc == static_cast<std::size_t>(-1)) {
            // A full buffer is no failure: it was just emptied into `out`, so the loop goes on
            // with the remaining input. An invalid or cut-off sequence ends it.
            if (errno == E2BIG) continue;
            return false;
        }
    }
    return true;
}

}  // namespace quillo::text::detail
