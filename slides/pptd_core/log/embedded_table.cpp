#include "pptd_core/log/embedded_table.hpp"

#include <cstdio>
#include <cstdlib>

namespace pptd {

void stop_on_bad_table(std::string_view file, std::string_view detail) {
  if (detail.empty()) {
    std::fprintf(stderr, "%.*s 解析失败\n", int(file.size()), file.data());
  } else {
    std::fprintf(stderr, "%.*s 解析失败: %.*s\n", int(file.size()), file.data(), int(detail.size()),
                 detail.data());
  }
  std::abort();
}

}  // namespace pptd
