/*
 * Parses through a C locale created once and shared by later calls.
 */
#include <locale.h>

#include <cstdlib>

#include "text/c_number.h"

namespace quillo::text {

double StrtodC(const char* text) {
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    return _strtod_l(text, nullptr, cLocale);
}

}  // namespace quillo::text
