/*
 * Parses with a C locale object built on the first call and kept afterwards.
 */
#include <locale.h>

#include <cstdlib>

#include "text/c_number.h"

namespace quillo::text {

double StrtodC(const char* text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(text, nullptr, cLocale);
}

}  // namespace quillo::text
