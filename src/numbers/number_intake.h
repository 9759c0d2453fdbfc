// Which numbers and remarks enter the list from a sheet or a paste, which of
// them are already there, and the notice that tells what happened. Texts are
// GBK; no files are read here, the rows come from a reader or a paste.
//
// The number column. Among the first 10 rows, a row with a cell naming the
// number column (运单号, 快递单号, 物流单号, 单号, 面单号, 运单编号, tracking
// number …) is a header when that cell is not the only filled cell of its
// row (a merged title "12月 快递单号明细表" names the column but heads
// nothing). The first header whose column, in the rows below it, holds
// waybill numbers is taken (failing that, one whose column holds anything
// that can be a number): the rows above it (titles, notes) are skipped with
// it, and the number, remark (备注) and customer columns (收件人, 订单号,
// 电话) come from it. Without such a header the column is chosen by its
// content over the first 50 rows from the first one holding a cell that
// looks like a waybill number (ASCII letters and digits, 8 to 40
// characters, at least 8 digits): the column where most cells look so,
// except that a column of digits of one length (order ids, phone numbers)
// gives way to one that is not, and a column whose title names order ids,
// phones or running numbers is never taken. The rows above that first row
// are skipped as titles and header; the row just above names the remark and
// customer columns. A
// sheet with no such cell at all is a plain list when each row has one cell,
// and otherwise the nearest header whose column holds nothing that can be a
// number is taken (its rows are named as refused), and without one the
// content choice is made over cells that can be numbers at all (short ones,
// "YT12").
//
// The rows. A row whose number cell is empty, or that totals the sheet
// (合计, 共20单), is skipped and counted. A number cell that cannot be a
// waybill number (no digit, Chinese characters, a space inside, longer than
// 40) is not added and the notice names it; neither is a number holding "&",
// which the number list file has no escape for.
//
// Pasted text: without TABs the paste box's own rules (spaces removed, one
// number per line); with TABs every line is a row of cells and the rules
// above choose the column.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers/number_details.h"
#include "numbers/sheet_rows.h"

namespace quillo::numbers {

struct PickedNumbers {
    std::vector<NumberRow> rows;
    int headerRows = 0;  // the header and the titles above it
    int totalsRows = 0;
    int emptyRows = 0;                       // rows with text but no number
    std::vector<std::string> refused;        // cells that cannot be a waybill number
    std::vector<std::string> withAmpersand;  // numbers that hold "&"
    std::vector<std::size_t> lossyRemarks;   // lines whose remark lost characters
    bool noNumberColumn = false;             // rows, but no column of numbers
    // Titles of columns the import could not place: of a kind an earlier
    // column gave already (ColumnChoice::unplaced).
    std::vector<std::string> unplacedColumns;
    // The recipient, order id and phone tail of the numbers taken, when the
    // sheet has those columns (titled 收件人/收货人/姓名, 订单号/订单编号,
    // 电话/手机/联系电话), and the carrier as the sheet names it (快递公司,
    // 物流公司, 承运商, 快递); only numbers with any of them are here.
    NumberDetailsMap details;
};

PickedNumbers PickNumbersFromRows(const std::vector<SheetRow>& rows);

// The columns numbers, remarks and customer details are taken from, and the
// first row below the header (as an index into the rows with text).
struct ColumnChoice {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t number = kNone;
    std::size_t remark = kNone;
    // The customer behind each number, when the titles name these columns.
    std::size_t recipient = kNone;
    std::size_t order = kNone;
    std::size_t phone = kNone;
    std::size_t carrier = kNone;
    std::size_t firstData = 0;  // rows before it are titles and the header
    // Titles of columns of a kind taken from an earlier column (a second
    // remark column), which the import leaves out.
    std::vector<std::string> unplaced;

    // The columns above, ascending, each once.
    std::vector<std::size_t> Kept() const;
};

// Rows a reader hands ChooseColumns before it reads on.
inline constexpr std::size_t kChoiceRows = 256;

// The columns PickNumbersFromRows takes from every sheet whose first rows
// with text are `first` (at least kChoiceRows of them), whatever follows;
// nothing when a later row could still change the choice. A reader that has
// it keeps only these columns (and totals cells) of the rows that follow.
std::optional<ColumnChoice> ChooseColumns(const std::vector<SheetRow>& first);

// The rows of a sheet, one at a time from its first row with text, picked
// with columns chosen already: what PickNumbersFromRows gives for the same
// rows.
class NumberPicker {
public:
    explicit NumberPicker(const ColumnChoice& columns);
    void Take(const SheetRow& row);
    PickedNumbers Finish();

private:
    ColumnChoice columns_;
    PickedNumbers picked_;
    std::size_t seen_ = 0;
};

// A cell that totals the sheet (合计, 共20单): a reader keeps it in any column.
bool IsTotalsCell(std::string_view cell);

// `utf8` is the paste box's text, lines ending in CR LF or LF.
PickedNumbers PickPastedNumbers(std::string_view utf8);

// The cells of one line of UTF-8 text cut at TABs, as GBK, noting the cells
// that lost characters.
SheetRow RowOfUtf8Cells(std::string_view line, char separator, std::size_t lineNumber);

// A remark for a row already in the list whose remark was empty. The row is
// where the number stood when the list was merged; the number says which
// row it is meant for should the list have changed since.
struct RemarkFill {
    std::size_t row = 0;
    std::string number;
    std::string remark;
    bool operator==(const RemarkFill&) const = default;
};

struct MergedNumbers {
    std::vector<NumberRow> added;
    std::vector<RemarkFill> remarkFills;
    int duplicates = 0;
};

// `existing` are the list's rows (number, remark). A number already in the
// list or earlier in `incoming` is a duplicate. With `skipDuplicates` it is
// not added again; its remark fills an empty remark of the row that has the
// number. Without it, every incoming row is added and the duplicates are
// only counted.
MergedNumbers MergeNumbers(
    const std::vector<std::pair<std::string_view, std::string_view>>& existing,
    std::vector<NumberRow> incoming, bool skipDuplicates);

// The notices. Import: 新增18个单号（跳过表头1行、合计1行，重复1个）;
// paste: 单号已经成功保存，共保存N个单号 with the same brackets. Either is
// followed by what was not added and which remarks lost characters.
std::string ImportNotice(std::size_t added, const PickedNumbers& picked, int duplicates);
std::string PasteNotice(std::size_t saved, const PickedNumbers& picked, int duplicates);
// What was left out: ；未添加3行（不是运单号）：张伟、王芳…, the "&" numbers,
// ；表头中的“买家备注”列未导入（同类的列只取第一列）, and ；第3、7行的备注含有无法保存的字符（已改为“?”）. Empty when nothing was.
std::string LeftOutNotice(const PickedNumbers& picked);
// The notice of its own that a paste's duplicates get (the save notice keeps
// its text): 有3个单号已在列表中，仍已添加；勾选“跳过重复单号”可不再重复添加
// or, with the switch on, 有3个单号已在列表中，已跳过（跳过重复单号）. Empty
// for no duplicates.
std::string DuplicatesNotice(int duplicates, bool skipped);
// True when the notice reports something the user should look at.
bool NeedsAttention(const PickedNumbers& picked);

}  // namespace quillo::numbers
