#include "files/text_file.h"

#include <QString>
#include <algorithm>

#include "text/gbk_text.h"

namespace quillo::files {

namespace {

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return text::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace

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
    if (text::IsValidUtf8(bytes)) {
        // Short GBK text is often valid UTF-8 by accident (CB B3 is U+02F3);
        // such a reading holds characters GBK lacks, which turn into '?'.
        std::string gbk = text::Utf8ToGbk(bytes);
        const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
        if (marks(gbk) == marks(bytes)) return gbk;
    }
    return std::string(bytes);
}

}  // namespace quillo::files
