// Which numbers and remarks enter the list from a file or a paste, and which
// of them are already there. Texts are GBK.
//
// File rows (the column rule): in a row with more than one field, the number
// is the first field that looks like a waybill number and the remark is the
// next non-empty field; a row of one field is that number, as in a plain
// list. A first row without such a field is a header and is skipped; when
// the header names the number column ("运单号", "快递单号", "单号") or the
// remark column ("备注"), those columns are used for the rows below it.
//
// Pasted text: the paste box's rules (spaces removed, one number per line),
// and a line with a TAB is a spreadsheet row: the number is its first field,
// the remark the text up to the next TAB. A first line that is such a row and
// whose first field does not look like a number is a header and is skipped.
//
// Either way a number holding "&" is refused: the number list file has no
// escape for it. A remark loses "&" and line breaks for the same reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interop/delimited_text.h"

namespace quillo::interop {

// A number and its remark.
using NumberRow = std::pair<std::string, std::string>;

struct PickedNumbers {
    std::vector<NumberRow> rows;
    int headerRows = 0;
    std::vector<std::string> refused;  // numbers that hold "&"
};

// 5 to 40 characters, each an ASCII letter, digit or "-".
bool LooksLikeWaybill(std::string_view text);

PickedNumbers PickNumbersFromRows(const std::vector<Fields>& rows);
PickedNumbers PickPastedNumbers(std::string_view gbk);

struct MergedNumbers {
    std::vector<NumberRow> added;
    // Remarks for rows already in the list whose remark was empty: (index, remark).
    std::vector<std::pair<std::size_t, std::string>> remarkFills;
    int duplicates = 0;
};

// `existing` are the list's rows (number, remark). With `skipDuplicates`, a
// number already in the list or earlier in `incoming` is not added again;
// its remark fills an empty remark of the row that has the number. Without
// it, every incoming row is added.
MergedNumbers MergeNumbers(
    const std::vector<std::pair<std::string_view, std::string_view>>& existing,
    std::vector<NumberRow> incoming, bool skipDuplicates);

// The notices. Import: 成功导入N个单号（跳过表头1行，重复M个）; the parts in
// brackets only when they apply.
std::string ImportNotice(std::size_t added, int headerRows, int duplicates);
// Paste: 单号已经成功保存，共保存N个单号, with （跳过表头1行，跳过重复单号M个）
// when that happened.
std::string PasteNotice(std::size_t saved, int headerRows, int duplicates);
// The sentence naming refused numbers, or empty when there are none:
// ；含“&”的单号未添加：A&B、C&D (the first few, then 等N个).
std::string RefusedNotice(const std::vector<std::string>& refused);

}  // namespace quillo::interop
