#pragma once
// Tables built into the program always parse; one that does not means a
// defective build, so the process stops, naming the table.

#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace pptd {

// Prints "<file> 解析失败" (and ": <detail>" when there is one) and aborts.
[[noreturn]] void stop_on_bad_table(std::string_view file, std::string_view detail);

template <typename T>
T embedded_table_or_stop(std::string_view file, base::Result<T> parsed) {
  if (!parsed) stop_on_bad_table(file, parsed.error());
  return std::move(parsed).value();
}

}  // namespace pptd
