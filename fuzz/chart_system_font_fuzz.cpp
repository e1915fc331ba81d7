// The chart system face is patched in place before it is registered: any bytes must
// be patched without reading or writing outside them, and the size never changes.
#include <cstdint>
#include <vector>

#include "pptd_core/render/chart/system_font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> font(data, data + size);
  pptd::render::chart::patch_chart_system_font(font);
  if (font.size() != size) __builtin_trap();
  return 0;
}
