#include "interop/xlsx_export.h"

#include <dlfcn.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "files/atomic_file_writer.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

// A cell holds at most this many characters in a spreadsheet.
constexpr std::size_t kMaxCellCharacters = 32767;
constexpr double kMinColumnWidth = 6;
constexpr double kMaxColumnWidth = 50;
constexpr double kRouteColumnWidth = 60;

// GBK -> UTF-8; ASCII text is the same bytes.
std::string Utf8Of(std::string_view gbk) {
    if (std::all_of(gbk.begin(), gbk.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(gbk);
    }
    return text::GbkToUtf8(gbk);
}

// Cuts UTF-8 text after kMaxCellCharacters characters.
void LimitCell(std::string& utf8) {
    if (utf8.size() <= kMaxCellCharacters) return;  // never more characters than bytes
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (++characters > kMaxCellCharacters) {
            utf8.resize(i);
            return;
        }
    }
}

// Width in character units: a GBK byte is about one unit wide (a Chinese
// character is two bytes and about two units).
double WidthOf(std::string_view gbk) {
    std::size_t widest = 0;
    std::size_t start = 0;
    while (start <= gbk.size()) {
        std::size_t end = gbk.find('\n', start);
        if (end == std::string_view::npos) end = gbk.size();
        widest = std::max(widest, end - start);
        start = end + 1;
    }
    return static_cast<double>(widest);
}

// The text formats of the body: one per (text colour, wrapped).
class BodyFormats {
public:
    explicit BodyFormats(lxw_workbook* workbook) : workbook_(workbook) {}

    lxw_format* Get(std::optional<std::uint32_t> colour, bool wrapped) {
        const auto key = std::make_pair(colour ? static_cast<std::int64_t>(*colour) : -1, wrapped);
        const auto found = formats_.find(key);
        if (found != formats_.end()) return found->second;
        lxw_format* format = workbook_add_format(workbook_);
        format_set_num_format(format, "@");
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
        if (wrapped) format_set_text_wrap(format);
        if (colour) {
            // 0x00BBGGRR -> 0xRRGGBB
            const std::uint32_t c = *colour;
            format_set_font_color(format, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
        }
        formats_.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* workbook_;
    std::map<std::pair<std::int64_t, bool>, lxw_format*> formats_;
};

// One sheet: the header and rows [first, first + count) of `sheet`.
bool WriteSheet(lxw_workbook* workbook, BodyFormats& formats, lxw_format* bold,
                const ExportSheet& sheet, std::size_t first, std::size_t count) {
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
    if (worksheet == nullptr) return false;
    const std::size_t columns = std::min<std::size_t>(sheet.headers.size(), LXW_COL_MAX);
    // Column widths first: in constant memory mode the sheet's settings must
    // precede its rows.
    std::vector<double> widths(columns, kMinColumnWidth);
    for (std::size_t column = 0; column < columns; ++column) {
        widths[column] = std::max(widths[column], WidthOf(sheet.headers[column]) + 2);
    }
    for (std::size_t row = first; row < first + count; ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            if (column == sheet.routeColumn) continue;
            widths[column] = std::max(widths[column], WidthOf(sheet.cell(row, column)) + 2);
        }
    }
    for (std::size_t column = 0; column < columns; ++column) {
        const double width = column == sheet.routeColumn
                                 ? kRouteColumnWidth
                                 : std::min(widths[column], kMaxColumnWidth);
        const auto index = static_cast<lxw_col_t>(column);
        worksheet_set_column(worksheet, index, index, width, nullptr);
    }
    worksheet_freeze_panes(worksheet, 1, 0);

    bool written = true;
    for (std::size_t column = 0; column < columns && written; ++column) {
        written =
            worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(column),
                                   Utf8Of(sheet.headers[column]).c_str(), bold) == LXW_NO_ERROR;
    }

    std::string utf8;
    for (std::size_t row = first; row < first + count && written; ++row) {
        if (sheet.stop && sheet.stop(row)) {
            errno = ECANCELED;
            return false;
        }
        const std::optional<std::uint32_t> colour =
            sheet.textColour ? sheet.textColour(row) : std::nullopt;
        for (std::size_t column = 0; column < columns && written; ++column) {
            const bool route = column == sheet.routeColumn;
            const std::string_view cell = sheet.cell(row, column);
            if (cell.empty()) continue;
            utf8 = route ? Utf8Of(RouteWithLineBreaks(cell)) : Utf8Of(cell);
            LimitCell(utf8);
            const auto sheetRow = static_cast<lxw_row_t>(row - first + 1);
            const auto sheetColumn = static_cast<lxw_col_t>(column);
            lxw_format* format = formats.Get(colour, route);
            written = worksheet_write_string(worksheet, sheetRow, sheetColumn, utf8.c_str(),
                                             format) == LXW_NO_ERROR;
        }
    }
    return written;
}

bool WriteWorkbook(const QByteArray& fileName, const ExportSheet& sheet) {
    lxw_workbook_options options{};
    // Rows go to disk as they are written: memory stays flat for long lists.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(fileName.constData(), &options);
    if (workbook == nullptr) return false;
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    format_set_num_format(bold, "@");
    BodyFormats formats(workbook);

    // A sheet holds 1 048 576 rows with its header: a longer list goes on in
    // further sheets rather than being cut.
    const std::size_t perSheet = XlsxRowsPerSheet(sheet);
    const std::size_t sheets = XlsxSheetCount(sheet);
    bool written = true;
    for (std::size_t index = 0; index < sheets && written; ++index) {
        const std::size_t first = index * perSheet;
        const std::size_t count = std::min(perSheet, sheet.rowCount - std::min(first, sheet.rowCount));
        written = WriteSheet(workbook, formats, bold, sheet, first, count);
    }
    const lxw_error closed = workbook_close(workbook);
    return written && closed == LXW_NO_ERROR;
}

}  // namespace

std::size_t XlsxRowsPerSheet(const ExportSheet& sheet) {
    constexpr std::size_t kMostRows = LXW_ROW_MAX - 1;  // under the header
    return sheet.rowsPerSheet == 0 ? kMostRows : std::min(sheet.rowsPerSheet, kMostRows);
}

std::size_t XlsxSheetCount(const ExportSheet& sheet) {
    const std::size_t perSheet = XlsxRowsPerSheet(sheet);
    return std::max<std::size_t>(1, (sheet.rowCount + perSheet - 1) / perSheet);
}

files::FileStatus WriteXlsx(const QString& path, const ExportSheet& sheet) {
    files::RemoveStaleWriteTemps(path);
    files::AtomicFileWriter file(path, files::FileKind::Shared);
    if (!file.Status()) return file.Status();
    // libxlsxwriter opens the file by name and does not say why a write
    // failed; errno still holds the system's reason.
    errno = 0;
    bool stopped = false;
    ExportSheet watched = sheet;
    if (sheet.stop) {
        watched.stop = [&stopped, stop = sheet.stop](std::size_t row) {
            stopped = stopped || stop(row);
            return stopped;
        };
    }
    if (!WriteWorkbook(file.TemporaryName(), watched)) {
        if (stopped) return files::FileStatus{ECANCELED};
        return files::FileStatus{errno != 0 ? errno : EIO};
    }
    file.Commit();
    return file.Status();
}

}  // namespace quillo::interop

// libxlsxwriter packs the workbook with minizip at zlib's default level 6;
// deflating the sheet's XML is then about a third of an export's time. This
// definition comes before the shared minizip's and asks for the fastest
// level instead (the file grows by about a quarter). Where libxlsxwriter
// carries its own minizip, it is never called and nothing changes.
extern "C" int zipOpenNewFileInZip4_64(zipFile file, const char* filename, const zip_fileinfo* info,
                                       const void* localExtra, uInt localExtraSize,
                                       const void* globalExtra, uInt globalExtraSize,
                                       const char* comment, int method, int level, int raw,
                                       int windowBits, int memLevel, int strategy,
                                       const char* password, uLong crcForCrypting,
                                       uLong versionMadeBy, uLong flagBase, int zip64) {
    using Open = decltype(&zipOpenNewFileInZip4_64);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (next == nullptr) return ZIP_INTERNALERROR;
    if (method == Z_DEFLATED && level == Z_DEFAULT_COMPRESSION) level = Z_BEST_SPEED;
    return next(file, filename, info, localExtra, localExtraSize, globalExtra, globalExtraSize,
                comment, method, level, raw, windowBits, memLevel, strategy, password,
                crcForCrypting, versionMadeBy, flagBase, zip64);
}
