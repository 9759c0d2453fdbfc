#include "interop/number_file.h"

#include <QFile>
#include <QFileInfo>

#include "interop/delimited_text.h"
#include "interop/xlsx_import.h"

namespace quillo::interop {

SheetRead ReadNumberFile(const QString& path, const ReadLimits& limits,
                         const ReadControl& control) {
    SheetRead read;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        read.error = ReadFailure("无法读取该文件");
        return read;
    }
    if (static_cast<std::uint64_t>(file.size()) > limits.maxFileBytes) {
        read.error = ReadFailure(
            ("文件超过" + std::to_string(limits.maxFileBytes >> 20) + " MB，请分批导入").c_str());
        return read;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError ||
        static_cast<std::uint64_t>(bytes.size()) > limits.maxFileBytes) {
        read.error = ReadFailure("无法读取该文件");
        return read;
    }
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (view.substr(0, 4) == "PK\x03\x04" || view.substr(0, 4) == "PK\x05\x06" ||
        IsCompoundDocument(view)) {
        return ReadXlsxRows(view, limits, control);
    }
    const bool csv = info.suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    return ReadDelimitedText(view, csv ? ',' : '\t', limits, control);
}

}  // namespace quillo::interop
