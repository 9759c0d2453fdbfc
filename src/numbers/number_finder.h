// The find box's search over the waybill numbers of a list. Letters match
// whatever their case (only single-byte letters: the two bytes of a GBK
// character are compared as they are). A row whose number equals the wanted
// text is a match; when no row does, a row whose number contains it is. A
// second search for the same text goes on after the row found last, wrapping
// at the end.
//
// With the customer behind each number (DetailsAt), a row whose number does
// not equal the text is also a match when its recipient contains the text,
// its order id is the text or ends with it (4 characters at least), or the
// text is 4 digits and the phone's tail; those rows and the rows whose
// number contains the text are found in turn, in row order. A number equal
// to the text is still found first.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "numbers/number_details.h"

namespace quillo::numbers {

class NumberFinder {
public:
    // The number (GBK) in row `row`.
    using NumberAt = std::function<std::string_view(int row)>;
    // The details of row `row`'s number, or null.
    using DetailsAt = std::function<const NumberDetails*(int row)>;

    // True when `details` match the find box's text (see above).
    static bool DetailsMatch(const NumberDetails& details, std::string_view wanted);

    // True when the two texts are equal, letter case aside.
    static bool EqualsIgnoringCase(std::string_view a, std::string_view b);
    // True when `part` (not empty) occurs in `text` at a character boundary,
    // letter case aside.
    static bool ContainsIgnoringCase(std::string_view text, std::string_view part);

    // The first matching row after `after` (-1: from the top), wrapping; -1
    // when no row matches.
    static int FindFrom(int rowCount, const NumberAt& numberAt, std::string_view wanted, int after,
                        const DetailsAt& detailsAt = {});

    // The next row for the find box: from the top for a new text, after
    // `selectedRow` when `wanted` is the text of the previous search.
    int FindNext(int rowCount, const NumberAt& numberAt, const std::string& wanted,
                 int selectedRow, const DetailsAt& detailsAt = {});

private:
    std::string lastWanted_;
    bool searched_ = false;
};

}  // namespace quillo::numbers
