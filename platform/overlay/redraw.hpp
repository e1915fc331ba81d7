#pragma once
// Internal: a process-wide count of changes to anything drawn, so backends redraw only
// after something changed (or while animations run).

#include <cstdint>

namespace platform::overlay::detail {

void changed();
std::uint64_t changeCount();

}  // namespace platform::overlay::detail
