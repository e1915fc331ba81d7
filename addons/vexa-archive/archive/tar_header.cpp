#include "archive/tar_header.hpp"

#include <algorithm>
#include <cstring>

namespace addons::archive {

using namespace header_field;

HeaderLayout header_layout(const HeaderBlock& h) {
  const char* m = h.data() + kMagic;
  if (std::memcmp(m, "ustar\0", 6) == 0) return HeaderLayout::ustar;
  if (std::memcmp(m, "ustar  \0", 8) == 0) return HeaderLayout::gnu;
  return HeaderLayout::v7;
}

bool is_zero_block(const HeaderBlock& h) {
  return std::all_of(h.begin(), h.end(), [](char c) { return c == 0; });
}

std::uint32_t header_checksum(const HeaderBlock& h) {
  // Every byte, then the checksum field's bytes traded for spaces: a plain sum the
  // compiler turns into vector adds (it runs three times for every small file).
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kBlockSize; ++i) sum += static_cast<unsigned char>(h[i]);
  for (std::size_t i = kChecksum; i < kChecksum + kChecksumLen; ++i)
    sum += static_cast<unsigned char>(' ') - static_cast<unsigned char>(h[i]);
  return sum;
}

bool header_checksum_ok(const HeaderBlock& h) {
  auto stored = parse_numeric(std::string_view(h.data() + kChecksum, kChecksumLen));
  if (!stored) return false;
  if (*stored == header_checksum(h)) return true;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    bool in_field = i >= kChecksum && i < kChecksum + kChecksumLen;
    signed_sum += in_field ? ' ' : static_cast<signed char>(h[i]);
  }
  return static_cast<std::int64_t>(*stored) == signed_sum;
}

void set_header_checksum(HeaderBlock& h) {
  std::memset(h.data() + kChecksum, ' ', kChecksumLen);
  std::uint32_t sum = header_checksum(h);
  char* f = h.data() + kChecksum;
  for (int i = 5; i >= 0; --i) {
    f[i] = static_cast<char>('0' + (sum & 7));
    sum >>= 3;
  }
  f[6] = '\0';
  f[7] = ' ';
}

std::optional<std::uint64_t> parse_numeric(std::string_view field) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80)) {
    // Base-256: the rest of the first byte's bits and every later byte, big-endian.
    if (static_cast<unsigned char>(field[0]) == 0xff) return std::nullopt;  // negative
    std::uint64_t v = static_cast<unsigned char>(field[0]) & 0x7f;
    for (std::size_t i = 1; i < field.size(); ++i) {
      if (v >> 56) return std::nullopt;
      v = (v << 8) | static_cast<unsigned char>(field[i]);
    }
    return v;
  }
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\0')) ++i;
  std::uint64_t v = 0;
  bool any = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (v >> 60) return std::nullopt;
    v = v * 8 + static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  if (!any) return std::uint64_t{0};
  return v;
}

bool write_octal(char* field, std::size_t width, std::uint64_t value) {
  std::size_t digits = width - 1;
  for (std::size_t i = digits; i-- > 0;) {
    field[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  field[digits] = '\0';
  return value == 0;
}

std::string_view field_text(const char* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return std::string_view(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width);
}

std::string header_path(const HeaderBlock& h) {
  std::string name(field_text(h.data() + kName, kNameLen));
  if (header_layout(h) == HeaderLayout::ustar) {
    std::string_view prefix = field_text(h.data() + kPrefix, kPrefixLen);
    if (!prefix.empty()) return std::string(prefix) + "/" + name;
  }
  return name;
}

std::string header_link_name(const HeaderBlock& h) { return std::string(field_text(h.data() + kLinkName, kLinkNameLen)); }

bool set_header_path(HeaderBlock& h, std::string_view path) {
  char* name = h.data() + kName;
  std::memset(name, 0, kNameLen);
  const bool ustar = header_layout(h) == HeaderLayout::ustar;
  if (ustar) std::memset(h.data() + kPrefix, 0, kPrefixLen);
  if (path.size() < kNameLen) {
    std::memcpy(name, path.data(), path.size());
    return true;
  }
  if (ustar && path.size() <= kPrefixLen + 1 + kNameLen) {
    // Split at the last "/" that leaves the name under 100 bytes and the prefix within 155.
    for (std::size_t slash = path.size(); slash-- > 0;) {
      if (path[slash] != '/') continue;
      std::size_t name_len = path.size() - slash - 1;
      if (name_len >= kNameLen) break;
      if (slash <= kPrefixLen && slash > 0 && name_len > 0) {
        std::memcpy(h.data() + kPrefix, path.data(), slash);
        std::memcpy(name, path.data() + slash + 1, name_len);
        return true;
      }
    }
  }
  std::memcpy(name, path.data(), kNameLen);
  return false;
}

}  // namespace addons::archive
