#include "archive/tar_reader.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace addons::archive {
namespace {

// Extended headers and long names above this are refused rather than held in memory.
constexpr std::uint64_t kMaxRecordSize = 16u << 20;

IoError truncated_archive() { return IoError::custom(IoKind::UnexpectedEof, "unexpected end of tar archive"); }

struct PaxValues {
  std::optional<std::string> path;
  std::optional<std::string> link_path;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> mtime;  // whole seconds; fractions are dropped
};

IoResult<void> parse_pax(std::string_view data, PaxValues& out) {
  auto malformed = [] { return IoError::custom(IoKind::InvalidData, "malformed pax extension"); };
  while (!data.empty()) {
    if (data.find_first_not_of('\0') == std::string_view::npos) break;  // padding written by some tools
    std::size_t space = data.find(' ');
    if (space == std::string_view::npos) return malformed();
    std::size_t len = 0;
    auto [p, ec] = std::from_chars(data.data(), data.data() + space, len);
    if (ec != std::errc() || p != data.data() + space || len <= space + 1 || len > data.size()) return malformed();
    std::string_view record = data.substr(space + 1, len - space - 1);
    if (record.empty() || record.back() != '\n') return malformed();
    record.remove_suffix(1);
    std::size_t eq = record.find('=');
    if (eq == std::string_view::npos) return malformed();
    std::string_view key = record.substr(0, eq);
    std::string_view value = record.substr(eq + 1);
    if (key == "path") {
      out.path = std::string(value);
    } else if (key == "linkpath") {
      out.link_path = std::string(value);
    } else if (key == "size") {
      std::uint64_t size = 0;
      auto [q, ec2] = std::from_chars(value.data(), value.data() + value.size(), size);
      if (ec2 != std::errc() || q != value.data() + value.size()) return malformed();
      out.size = size;
    } else if (key == "mtime") {
      std::uint64_t seconds = 0;
      auto [q, ec3] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (ec3 == std::errc() && (q == value.data() + value.size() || *q == '.')) out.mtime = seconds;
    }
    data.remove_prefix(len);
  }
  return {};
}

std::string trim_nuls(std::string s) {
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

IoResult<void> TarReader::skip_rest() {
  char scratch[8192];
  std::uint64_t left = remaining_ + padding_;
  while (left > 0) {
    auto r = source_.read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof scratch)));
    if (!r) return std::move(r).error();
    if (*r == 0) return truncated_archive();
    left -= *r;
  }
  remaining_ = padding_ = 0;
  return {};
}

IoResult<std::string> TarReader::read_record(std::uint64_t size) {
  if (size > kMaxRecordSize) return IoError::custom(IoKind::InvalidData, "tar extension record too large");
  std::string data(static_cast<std::size_t>(size), '\0');
  auto r = read_full(source_, data.data(), data.size());
  if (!r) return std::move(r).error();
  if (*r != data.size()) return truncated_archive();
  remaining_ = 0;
  return data;
}

IoResult<std::optional<TarEntry>> TarReader::next() {
  if (finished_) return std::optional<TarEntry>{};
  if (auto r = skip_rest(); !r) return std::move(r).error();
  PaxValues pax;
  std::optional<std::string> long_name;
  std::optional<std::string> long_link;
  bool extensions = false;
  for (;;) {
    TarEntry e;
    auto got = read_full(source_, e.header.data(), kBlockSize);
    if (!got) return std::move(got).error();
    if (*got == 0 && !extensions) {
      finished_ = true;
      return std::optional<TarEntry>{};
    }
    if (*got != kBlockSize) return truncated_archive();
    if (is_zero_block(e.header)) {
      if (extensions) return truncated_archive();
      finished_ = true;
      return std::optional<TarEntry>{};
    }
    if (!header_checksum_ok(e.header))
      return IoError::custom(IoKind::InvalidData, "archive header checksum mismatch");
    using namespace header_field;
    auto size = parse_numeric(std::string_view(e.header.data() + kSize, kSizeLen));
    auto mode = parse_numeric(std::string_view(e.header.data() + kMode, kModeLen));
    auto mtime = parse_numeric(std::string_view(e.header.data() + kMtime, kMtimeLen));
    if (!size || !mode || !mtime) return IoError::custom(IoKind::InvalidData, "numeric field in tar header was not a number");
    e.type = e.header[kType];
    std::uint64_t header_size = *size;
    if (e.type == tar_type::kPaxLocal || e.type == tar_type::kGnuLongName || e.type == tar_type::kGnuLongLink) {
      remaining_ = header_size;
      padding_ = (kBlockSize - header_size % kBlockSize) % kBlockSize;
      auto data = read_record(header_size);
      if (!data) return std::move(data).error();
      if (auto r = skip_rest(); !r) return std::move(r).error();
      if (e.type == tar_type::kPaxLocal) {
        if (auto r = parse_pax(*data, pax); !r) return std::move(r).error();
      } else if (e.type == tar_type::kGnuLongName) {
        long_name = trim_nuls(std::move(*data));
      } else {
        long_link = trim_nuls(std::move(*data));
      }
      extensions = true;
      continue;
    }
    e.size = pax.size.value_or(header_size);
    e.mode = static_cast<std::uint32_t>(*mode & 07777);
    e.mtime = pax.mtime.value_or(*mtime);
    e.path = pax.path ? *pax.path : long_name ? *long_name : header_path(e.header);
    if (pax.link_path) {
      e.link_name = *pax.link_path;
    } else if (long_link) {
      e.link_name = *long_link;
    } else if (std::string link = header_link_name(e.header); !link.empty()) {
      e.link_name = std::move(link);
    }
    if (e.type == tar_type::kGnuSparse && header_layout(e.header) == HeaderLayout::gnu)
      if (auto r = read_sparse_map(e); !r) return std::move(r).error();
    remaining_ = e.size;
    padding_ = (kBlockSize - e.size % kBlockSize) % kBlockSize;
    return std::optional<TarEntry>{std::move(e)};
  }
}

// The old GNU sparse map: four pieces in the header, 21 in each extension block that
// follows it while the "extended" byte is set.
IoResult<void> TarReader::read_sparse_map(TarEntry& e) {
  auto bad = [] { return IoError::custom(IoKind::InvalidData, "malformed sparse file map"); };
  auto add_pieces = [&](const char* p, int count) -> IoResult<void> {
    for (int i = 0; i < count; ++i, p += 24) {
      if (p[0] == '\0') return {};
      auto offset = parse_numeric(std::string_view(p, 12));
      auto length = parse_numeric(std::string_view(p + 12, 12));
      if (!offset || !length) return bad();
      e.sparse.emplace_back(*offset, *length);
    }
    return {};
  };
  if (auto r = add_pieces(e.header.data() + 386, 4); !r) return r;
  auto real = parse_numeric(std::string_view(e.header.data() + 483, 12));
  if (!real) return bad();
  e.real_size = *real;
  bool extended = e.header[482] != 0;
  for (int blocks = 0; extended; ++blocks) {
    if (blocks > 100000) return bad();
    HeaderBlock ext;
    auto got = read_full(source_, ext.data(), kBlockSize);
    if (!got) return std::move(got).error();
    if (*got != kBlockSize) return truncated_archive();
    if (auto r = add_pieces(ext.data(), 21); !r) return r;
    extended = ext[504] != 0;
  }
  std::uint64_t stored = 0, end = 0;
  for (const auto& [offset, length] : e.sparse) {
    if (offset < end || length > e.real_size || offset > e.real_size - length) return bad();
    end = offset + length;
    stored += length;
  }
  if (stored != e.size) return bad();
  return {};
}

IoResult<std::size_t> TarReader::read_data(char* out, std::size_t n) {
  if (remaining_ == 0) return std::size_t{0};
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining_));
  auto r = source_.read(out, want);
  if (!r) return std::move(r).error();
  if (*r == 0) return IoError::custom(IoKind::UnexpectedEof, "truncated tar entry");
  remaining_ -= *r;
  return *r;
}

}  // namespace addons::archive
