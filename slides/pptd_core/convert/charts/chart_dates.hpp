#pragma once
// Date and time number formats of spreadsheet caches: a serial day number
// written as the text the format code shows (categories of date axes).

#include <optional>
#include <string>
#include <string_view>

namespace pptd::convert::charts {

// The serial written with the format code, or none when the code is not a
// date or time format ("General", number formats) or the serial is out of
// range. `date1904` counts days from 1904-01-01 instead of 1899-12-31.
std::optional<std::string> format_date_serial(std::string_view format_code, double serial, bool date1904 = false);

}  // namespace pptd::convert::charts
