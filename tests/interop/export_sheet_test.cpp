// The texts an export writes: header titles, routes with line breaks, and
// the CSV fields with their guards.
#include "interop/export_sheet.h"

#include <gtest/gtest.h>

#include "interop/csv_export.h"
#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

using text::Gbk;

TEST(ExportSheetTest, RoutesHeadersAndCsvFields) {
    const std::string marker = Gbk("[换行]");
    struct Route {
        std::string route;
        std::string lines;
    };
    const std::vector<Route> routes = {
        {"", ""},
        {"a" + marker + "b" + marker, "a\nb"},
        {marker + marker + "x", "\n\nx"},
        {"no marker", "no marker"},
        // 0xB1 0x5B is one character whose second byte is "[": no marker starts there.
        {"\xB1[" + Gbk("换行]") + "y", "\xB1[" + Gbk("换行]") + "y"},
        {"cut lead byte\xB1", "cut lead byte\xB1"},
    };
    for (const Route& r : routes) EXPECT_EQ(RouteWithLineBreaks(r.route), r.lines) << r.route;

    EXPECT_EQ(HeaderTitle(Gbk("最后记录(双击查看详细走件流程)")), Gbk("最后记录"));
    EXPECT_EQ(HeaderTitle(Gbk("运单号")), Gbk("运单号"));

    struct Field {
        std::string cell;
        bool plainNumber;
        std::string csv;
    };
    const std::vector<Field> fields = {
        {"75286210300457", false, "\"=\"\"75286210300457\"\"\""},
        {"0012", false, "\"=\"\"0012\"\"\""},
        {"12", true, "\"12\""},
        {"=1+1", false, "\"'=1+1\""},
        {"-5", false, "\"'-5\""},
        {"@x", false, "\"'@x\""},
        {"a\"b\"\"", false, "\"a\"\"b\"\"\"\"\""},
        {"", false, "\"\""},
        {"YT 1", false, "\"YT 1\""},
    };
    for (const Field& f : fields) {
        std::string out;
        AppendCsvField(out, f.cell, f.plainNumber);
        EXPECT_EQ(out, f.csv) << f.cell;
    }
}

}  // namespace
}  // namespace quillo::interop
