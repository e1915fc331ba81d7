#include "pptd_core/render/chart/system_font.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

namespace pptd::render::chart {

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}
std::uint16_t be16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint16_t(d[at] << 8 | d[at + 1]);
}
bool fits(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t len) {
  return at <= d.size() && len <= d.size() - at;
}

struct TableSpan {
  std::size_t offset = 0, length = 0;
};

void patch_fvar(std::vector<std::uint8_t>& d, TableSpan t) {
  // Header: version (4), axesArrayOffset (2), reserved (2), axisCount (2), axisSize (2).
  if (t.length < 12) return;
  const std::size_t axes = t.offset + be16(d, t.offset + 4);
  const std::size_t count = be16(d, t.offset + 8);
  const std::size_t size = be16(d, t.offset + 10);
  if (size < 12) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = axes + i * size;
    if (!fits(d, rec, 12) || rec + 12 > t.offset + t.length) return;
    if (std::memcmp(&d[rec], "opsz", 4) != 0) continue;
    // 17.0 in 16.16 fixed point.
    d[rec + 8] = 0, d[rec + 9] = 17, d[rec + 10] = 0, d[rec + 11] = 0;
  }
}

void replace_all(std::vector<std::uint8_t>& d, TableSpan t, std::string_view from, std::string_view to) {
  if (from.size() > t.length) return;
  for (std::size_t i = t.offset; i + from.size() <= t.offset + t.length; ++i) {
    if (std::memcmp(&d[i], from.data(), from.size()) == 0) std::memcpy(&d[i], to.data(), to.size());
  }
}

}  // namespace

bool patch_chart_system_font(std::vector<std::uint8_t>& d) {
  if (d.size() >= 4 && std::memcmp(d.data(), "ttcf", 4) == 0) return false;
  if (d.size() < 12) return true;
  const std::size_t tables = be16(d, 4);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t rec = 12 + i * 16;
    if (!fits(d, rec, 16)) break;
    const TableSpan t{be32(d, rec + 8), be32(d, rec + 12)};
    if (!fits(d, t.offset, t.length)) continue;
    if (std::memcmp(&d[rec], "fvar", 4) == 0) patch_fvar(d, t);
    if (std::memcmp(&d[rec], "name", 4) == 0) {
      replace_all(d, t, std::string_view("\0.\0S\0F\0 \0N\0S", 12), std::string_view("\0.\0S\0F\0 \0N\0T", 12));
      replace_all(d, t, ".SF NS", ".SF NT");
    }
  }
  return true;
}

bool load_chart_system_font(RenderContext& context) {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [&] {
    const char* path = std::getenv(kChartSystemFontVariable);
    if (!path || !*path) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!patch_chart_system_font(data)) return;
    auto added = context.fonts.database.load_memory(std::move(data));
    loaded = added.ok() && *added > 0;
  });
  return loaded;
}

}  // namespace pptd::render::chart
