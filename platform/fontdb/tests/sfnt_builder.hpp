#pragma once
// Test support: takes real font files apart into their tables and writes fonts and
// collections back, so tests can make faces with chosen names, weights and widths.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fontdb_testing {

using Bytes = std::vector<std::uint8_t>;

struct Sfnt {
  std::uint32_t version = 0x00010000;
  std::vector<std::pair<std::string, Bytes>> tables;  // tag, contents
  Bytes* table(const std::string& tag);
};

struct NameRecord {
  std::uint16_t platform_id, encoding_id, language_id, name_id;
  std::u16string text;  // written UTF-16BE, or as single bytes for platform 1
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
Sfnt parse_sfnt(const Bytes& bytes);
Bytes write_sfnt(const Sfnt& font);
Bytes write_collection(const std::vector<Sfnt>& fonts);
Bytes make_name_table(const std::vector<NameRecord>& records);
void set_u16(Bytes& table, std::size_t offset, std::uint16_t value);

// DejaVu Sans with its name table replaced, weight class, width class and
// fsSelection set.
Sfnt make_face(const std::vector<NameRecord>& names, std::uint16_t weight, std::uint16_t width,
               std::uint16_t fs_selection);

}  // namespace fontdb_testing
