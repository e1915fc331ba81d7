#include "sfnt_builder.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fontdb_testing {
namespace {

std::uint32_t u32(const Bytes& b, std::size_t o) {
  return (std::uint32_t(b.at(o)) << 24) | (std::uint32_t(b.at(o + 1)) << 16) | (std::uint32_t(b.at(o + 2)) << 8) | b.at(o + 3);
}
std::uint16_t u16(const Bytes& b, std::size_t o) { return static_cast<std::uint16_t>((b.at(o) << 8) | b.at(o + 1)); }
void put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void patch32(Bytes& b, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[o + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Writes the offset table and directory of one font whose tables start at `data_at`
// (absolute), then returns the table data to append.
Bytes directory(const Sfnt& font, Bytes& out, std::size_t data_at) {
  auto tables = font.tables;
  std::sort(tables.begin(), tables.end(), [](auto& a, auto& b) { return a.first < b.first; });
  put32(out, font.version);
  const auto n = static_cast<std::uint16_t>(tables.size());
  std::uint16_t pow2 = 1, log2 = 0;
  while (pow2 * 2 <= n) { pow2 *= 2; ++log2; }
  put16(out, n);
  put16(out, static_cast<std::uint16_t>(pow2 * 16));
  put16(out, log2);
  put16(out, static_cast<std::uint16_t>(n * 16 - pow2 * 16));
  Bytes data;
  for (auto& [tag, body] : tables) {
    for (char c : tag) out.push_back(static_cast<std::uint8_t>(c));
    put32(out, 0);  // checksum: not checked by readers we care about
    put32(out, static_cast<std::uint32_t>(data_at + data.size()));
    put32(out, static_cast<std::uint32_t>(body.size()));
    data.insert(data.end(), body.begin(), body.end());
    while (data.size() % 4) data.push_back(0);
  }
  return data;
}

}  // namespace

Bytes* Sfnt::table(const std::string& tag) {
  for (auto& [t, body] : tables) if (t == tag) return &body;
  return nullptr;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Sfnt parse_sfnt(const Bytes& b) {
  Sfnt font;
  font.version = u32(b, 0);
  const std::uint16_t n = u16(b, 4);
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16 * std::size_t(i);
    std::string tag(b.begin() + rec, b.begin() + rec + 4);
    const std::uint32_t off = u32(b, rec + 8), len = u32(b, rec + 12);
    font.tables.emplace_back(tag, Bytes(b.begin() + off, b.begin() + off + len));
  }
  return font;
}

Bytes write_sfnt(const Sfnt& font) {
  Bytes out;
  const std::size_t header = 12 + 16 * font.tables.size();
  Bytes data = directory(font, out, header);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes write_collection(const std::vector<Sfnt>& fonts) {
  Bytes out;
  put32(out, 0x74746366);  // 'ttcf'
  put32(out, 0x00010000);
  put32(out, static_cast<std::uint32_t>(fonts.size()));
  const std::size_t offsets_at = out.size();
  for (std::size_t i = 0; i < fonts.size(); ++i) put32(out, 0);
  std::size_t dirs = 0;
  for (const auto& f : fonts) dirs += 12 + 16 * f.tables.size();
  std::size_t data_at = out.size() + dirs;
  Bytes all_data;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    patch32(out, offsets_at + 4 * i, static_cast<std::uint32_t>(out.size()));
    Bytes data = directory(fonts[i], out, data_at + all_data.size());
    all_data.insert(all_data.end(), data.begin(), data.end());
  }
  out.insert(out.end(), all_data.begin(), all_data.end());
  return out;
}

Bytes make_name_table(const std::vector<NameRecord>& records) {
  Bytes strings;
  Bytes out;
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(records.size()));
  put16(out, static_cast<std::uint16_t>(6 + 12 * records.size()));
  for (const auto& r : records) {
    Bytes s;
    for (char16_t c : r.text) {
      if (r.platform_id == 1) s.push_back(static_cast<std::uint8_t>(c));
      else put16(s, static_cast<std::uint16_t>(c));
    }
    put16(out, r.platform_id);
    put16(out, r.encoding_id);
    put16(out, r.language_id);
    put16(out, r.name_id);
    put16(out, static_cast<std::uint16_t>(s.size()));
    put16(out, static_cast<std::uint16_t>(strings.size()));
    strings.insert(strings.end(), s.begin(), s.end());
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

void set_u16(Bytes& table, std::size_t offset, std::uint16_t value) {
  table.at(offset) = static_cast<std::uint8_t>(value >> 8);
  table.at(offset + 1) = static_cast<std::uint8_t>(value);
}

Sfnt make_face(const std::vector<NameRecord>& names, std::uint16_t weight, std::uint16_t width,
               std::uint16_t fs_selection) {
  Sfnt font = parse_sfnt(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  *font.table("name") = make_name_table(names);
  Bytes& os2 = *font.table("OS/2");
  set_u16(os2, 4, weight);
  set_u16(os2, 6, width);
  set_u16(os2, 62, fs_selection);
  // head.macStyle carries bold/italic too; clear it so OS/2 alone decides.
  set_u16(*font.table("head"), 44, 0);
  return font;
}

}  // namespace fontdb_testing
