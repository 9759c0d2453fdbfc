// strtod in the C locale, whatever the process locale is (the decimal point
// is always '.'): newlocale + strtod_l on Linux, _create_locale + _strtod_l on
// Windows. One file per system: c_number_posix.cpp, c_number_win.cpp.
#pragma once

namespace quillo::text {

double StrtodC(const char* text);

}  // namespace quillo::text
