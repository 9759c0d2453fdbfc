#include "toolkit/text_file.h"

#include <QString>
#include <algorithm>

#include "text/gbk_text.h"
#include "toolkit/qt_text.h"

namespace quillo::toolkit {

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned int min = 0;
        unsigned int code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, min = 0x80, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, min = 0x800, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string TextFileToGbk(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        const auto* units = reinterpret_cast<const char16_t*>(bytes.data() + 2);
        return ToGbk(QString::fromUtf16(units, static_cast<qsizetype>((bytes.size() - 2) / 2)));
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        QString text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.append(QChar(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                    static_cast<unsigned char>(bytes[i + 1]))));
        }
        return ToGbk(text);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return text::Utf8ToGbk(bytes.substr(3));
    }
    if (IsValidUtf8(bytes)) {
        // Short GBK text is often valid UTF-8 by accident (CB B3 is U+02F3);
        // such a reading holds characters GBK lacks, which turn into '?'.
        std::string gbk = text::Utf8ToGbk(bytes);
        const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
        if (marks(gbk) == marks(bytes)) return gbk;
    }
    return std::string(bytes);
}

}  // namespace quillo::toolkit
