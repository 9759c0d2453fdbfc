// What a waybill number looks like, and what a sheet's column titles and
// totals rows look like. Texts are GBK.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillo::numbers {

// A cell as a number: without spaces (ASCII and full-width, anywhere) and
// without TABs and line breaks at either end.
std::string CleanNumber(std::string_view cell);

// A remark as one field of a number list line: no "&", no line breaks, no
// spaces at either end.
std::string CleanRemark(std::string_view cell);

enum class NumberShape {
    kNumber,        // can be a waybill number
    kNotNumber,     // no digit, a character that is not ASCII, a space or
                    // control character inside, longer than 40
    kHasAmpersand,  // would be a number but for "&", which dat.dat cannot hold
};

// The shape of a cleaned cell (not empty).
NumberShape ShapeOf(std::string_view cleaned);

// The strict look used to choose a column by its content: ASCII letters,
// digits and "-", 8 to 40 characters, at least 8 of them digits.
bool LooksLikeWaybill(std::string_view cleaned);

// True when the cleaned text is a run of digits only.
bool AllDigits(std::string_view cleaned);

// A mobile phone number: 11 digits starting with 1.
bool LooksLikePhone(std::string_view cleaned);

// Column titles (spaces, a trailing colon or asterisk and letter case aside).
bool NamesNumberColumn(std::string_view title);
bool NamesRemarkColumn(std::string_view title);
// A column that holds other numbers: order ids, phones, running numbers.
bool NamesOtherNumberColumn(std::string_view title);

// The columns of the customer behind a number. A recipient's phone column
// ("收件人电话") is a phone column, not a recipient one.
bool NamesRecipientColumn(std::string_view title);
bool NamesOrderColumn(std::string_view title);
bool NamesPhoneColumn(std::string_view title);
// The carrier's name: 快递公司, 物流公司, 承运商, 快递 (the whole title, so
// "快递单号" is none).
bool NamesCarrierColumn(std::string_view title);

// A totals cell: 合计, 总计, 小计, 共计 at its start, or 共20单 (件, 个, 票).
bool IsTotalsText(std::string_view cleaned);

}  // namespace quillo::numbers
