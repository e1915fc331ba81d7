#pragma once
// The 512-byte tar header block: field access, numeric fields (octal or base-256), the
// checksum, and the path fields of the ustar and GNU layouts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace addons::archive {

inline constexpr std::size_t kBlockSize = 512;
using HeaderBlock = std::array<char, kBlockSize>;

namespace tar_type {
inline constexpr char kRegular = '0';
inline constexpr char kRegularOld = '\0';
inline constexpr char kHardLink = '1';
inline constexpr char kSymlink = '2';
inline constexpr char kCharDevice = '3';
inline constexpr char kBlockDevice = '4';
inline constexpr char kDirectory = '5';
inline constexpr char kFifo = '6';
inline constexpr char kContiguous = '7';
inline constexpr char kPaxLocal = 'x';
inline constexpr char kPaxGlobal = 'g';
inline constexpr char kGnuLongName = 'L';
inline constexpr char kGnuLongLink = 'K';
inline constexpr char kGnuSparse = 'S';
}  // namespace tar_type

enum class HeaderLayout { v7, ustar, gnu };

HeaderLayout header_layout(const HeaderBlock& h);
bool is_zero_block(const HeaderBlock& h);

// Sum of the block's bytes with the checksum field counted as spaces (unsigned form).
std::uint32_t header_checksum(const HeaderBlock& h);
// The stored checksum matches the unsigned or (as some old writers made) the signed sum.
bool header_checksum_ok(const HeaderBlock& h);
// Writes the checksum field as six octal digits, NUL and space.
void set_header_checksum(HeaderBlock& h);

// A numeric field: octal text (spaces and NULs around it allowed) or GNU base-256.
std::optional<std::uint64_t> parse_numeric(std::string_view field);
// Writes `value` as zero-padded octal ending in NUL; false when it does not fit.
bool write_octal(char* field, std::size_t width, std::uint64_t value);

// A text field up to its first NUL.
std::string_view field_text(const char* field, std::size_t width);

// The path stored in the header itself (ustar prefix and name joined by "/").
std::string header_path(const HeaderBlock& h);
std::string header_link_name(const HeaderBlock& h);

// Sets the name fields to `path` when it can be stored there (under 100 bytes, or split
// at a "/" into the ustar prefix and name). Returns false, leaving the first 100 bytes of
// the path in the name field, when a long-name record is needed.
bool set_header_path(HeaderBlock& h, std::string_view path);

namespace header_field {
inline constexpr std::size_t kName = 0, kNameLen = 100;
inline constexpr std::size_t kMode = 100, kModeLen = 8;
inline constexpr std::size_t kUid = 108, kUidLen = 8;
inline constexpr std::size_t kGid = 116, kGidLen = 8;
inline constexpr std::size_t kSize = 124, kSizeLen = 12;
inline constexpr std::size_t kMtime = 136, kMtimeLen = 12;
inline constexpr std::size_t kChecksum = 148, kChecksumLen = 8;
inline constexpr std::size_t kType = 156;
inline constexpr std::size_t kLinkName = 157, kLinkNameLen = 100;
inline constexpr std::size_t kMagic = 257;
inline constexpr std::size_t kUname = 265, kUnameLen = 32;
inline constexpr std::size_t kGname = 297, kGnameLen = 32;
inline constexpr std::size_t kPrefix = 345, kPrefixLen = 155;
}  // namespace header_field

}  // namespace addons::archive
