#include "interop/number_file.h"

#include <QFile>
#include <QFileInfo>

#include "interop/delimited_text.h"
#include "interop/xlsx_import.h"
#include "numbers/number_intake.h"

namespace quillo::interop {

namespace {

// The numbers of a sheet picked as its rows come: once the first rows chose
// the columns, later rows are not held.
class PickingSink : public RowSink {
public:
    std::optional<std::vector<std::size_t>> Choose(
        const std::vector<numbers::SheetRow>& first) override {
        const std::optional<numbers::ColumnChoice> choice = numbers::ChooseColumns(first);
        if (!choice) return std::nullopt;
        picker_.emplace(*choice);
        return choice->Kept();
    }
    void Take(numbers::SheetRow&& row) override {
        if (picker_) {
            picker_->Take(row);
        } else {
            rows_.push_back(std::move(row));
        }
    }
    numbers::PickedNumbers Finish() {
        if (picker_) return picker_->Finish();
        return numbers::PickNumbersFromRows(rows_);
    }

private:
    std::optional<numbers::NumberPicker> picker_;
    std::vector<numbers::SheetRow> rows_;
};

SheetRead ReadInto(const QString& path, RowSink& sink, const ReadLimits& limits,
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
        return ReadXlsx(view, sink, limits, control);
    }
    const bool csv = info.suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    return ReadDelimited(view, csv ? ',' : '\t', sink, limits, control);
}

}  // namespace

SheetRead ReadNumberFile(const QString& path, const ReadLimits& limits,
                         const ReadControl& control) {
    std::vector<numbers::SheetRow> rows;
    CollectingSink sink(rows);
    SheetRead read = ReadInto(path, sink, limits, control);
    if (read.Ok()) read.rows = std::move(rows);
    return read;
}

NumbersRead ReadNumbersFromFile(const QString& path, const ReadLimits& limits,
                                const ReadControl& control) {
    PickingSink sink;
    const SheetRead read = ReadInto(path, sink, limits, control);
    NumbersRead numbers;
    numbers.error = read.error;
    numbers.cancelled = read.cancelled;
    if (read.Ok()) numbers.picked = sink.Finish();
    return numbers;
}

}  // namespace quillo::interop
