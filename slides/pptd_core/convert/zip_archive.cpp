#include "pptd_core/convert/zip_archive.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <tuple>

#include "pptd_core/convert/convert_messages.hpp"

namespace pptd::convert {
namespace {

constexpr std::uint32_t kEocdSig = 0x06054b50;
constexpr std::uint32_t kZip64EocdSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;

std::uint64_t le(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

bool fits(std::string_view b, std::uint64_t at, std::uint64_t n) {
  return at <= b.size() && n <= b.size() - at;
}

base::Error damaged(const std::string& what) { return base::fail(what); }

// What a directory record says about its data: records alike in all of it read alike.
using DataKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t, std::uint16_t, std::uint16_t>;

// An OLE compound file with a stream named "EncryptedPackage": how office suites store
// a password-protected OOXML package. Directory entries are 128 bytes, each at a
// multiple of 128 in the file past the 512-byte header: a UTF-16LE name, its byte
// length with the terminator at 64, the object type (2, a stream) at 66.
bool is_encrypted_package(std::string_view b) {
  constexpr std::string_view kOleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (b.substr(0, 8) != kOleMagic) return false;
  constexpr std::string_view kName = "EncryptedPackage";
  for (std::size_t at = 512; at + 128 <= b.size(); at += 128) {
    if (le(b, at + 64, 2) != (kName.size() + 1) * 2 || b[at + 66] != 2) continue;
    bool same = true;
    for (std::size_t i = 0; i < kName.size() && same; ++i) same = le(b, at + 2 * i, 2) == std::uint64_t(kName[i]);
    if (same) return true;
  }
  return false;
}

}  // namespace

base::Result<ZipArchive> ZipArchive::open(std::string bytes) {
  ZipArchive z;
  z.bytes_ = std::move(bytes);
  std::string_view b = z.bytes_;
  if (is_encrypted_package(b)) return damaged(std::string(kEncryptedFile));
  if (b.size() < 22) return damaged("not a zip archive (too short)");
  // The end record sits in the last 22 + 65535 bytes; its comment must reach the end.
  std::size_t eocd = std::string_view::npos;
  std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
  for (std::size_t i = b.size() - 22 + 1; i-- > lowest;) {
    if (le(b, i, 4) == kEocdSig && i + 22 + le(b, i + 20, 2) == b.size()) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string_view::npos) {
    for (std::size_t i = b.size() - 22 + 1; i-- > lowest;) {
      if (le(b, i, 4) == kEocdSig) {
        eocd = i;
        break;
      }
    }
  }
  if (eocd == std::string_view::npos) return damaged("not a zip archive (no end of central directory)");
  std::uint64_t disk = le(b, eocd + 4, 2);
  std::uint64_t cd_disk = le(b, eocd + 6, 2);
  std::uint64_t count = le(b, eocd + 10, 2);
  std::uint64_t cd_size = le(b, eocd + 12, 4);
  std::uint64_t cd_offset = le(b, eocd + 16, 4);
  if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
    if (eocd < 20 || le(b, eocd - 20, 4) != kZip64LocatorSig) {
      return damaged("damaged zip64 end of central directory");
    }
    std::uint64_t at = le(b, eocd - 20 + 8, 8);
    if (!fits(b, at, 56) || le(b, at, 4) != kZip64EocdSig) return damaged("damaged zip64 end of central directory");
    disk = le(b, at + 16, 4);
    cd_disk = le(b, at + 20, 4);
    count = le(b, at + 32, 8);
    cd_size = le(b, at + 40, 8);
    cd_offset = le(b, at + 48, 8);
  }
  if (disk != 0 || cd_disk != 0) return damaged("multi-disk archives are not supported");
  if (!fits(b, cd_offset, cd_size)) return damaged("central directory lies outside the file");
  // Every entry takes at least 46 bytes, which bounds the count before reserving.
  if (count > cd_size / 46) return damaged("damaged central directory (entry count)");
  z.entries_.reserve(static_cast<std::size_t>(count));
  std::map<DataKey, std::size_t> same_data;
  std::uint64_t p = cd_offset;
  std::uint64_t end = cd_offset + cd_size;
  for (std::uint64_t n = 0; n < count; ++n) {
    if (p + 46 > end || le(b, p, 4) != kCentralSig) return damaged("damaged central directory");
    Entry e;
    e.flags = static_cast<std::uint16_t>(le(b, p + 8, 2));
    e.method = static_cast<std::uint16_t>(le(b, p + 10, 2));
    e.crc = static_cast<std::uint32_t>(le(b, p + 16, 4));
    e.compressed = le(b, p + 20, 4);
    e.size = le(b, p + 24, 4);
    std::uint64_t name_len = le(b, p + 28, 2);
    std::uint64_t extra_len = le(b, p + 30, 2);
    std::uint64_t comment_len = le(b, p + 32, 2);
    e.local_offset = le(b, p + 42, 4);
    if (p + 46 + name_len + extra_len + comment_len > end) return damaged("damaged central directory");
    e.name.assign(b.substr(p + 46, name_len));
    // Zip64 sizes and offset, in this order, for the fields that overflowed.
    std::uint64_t x = p + 46 + name_len;
    std::uint64_t x_end = x + extra_len;
    while (x + 4 <= x_end) {
      std::uint64_t id = le(b, x, 2);
      std::uint64_t len = le(b, x + 2, 2);
      if (x + 4 + len > x_end) break;
      if (id == 0x0001) {
        std::uint64_t q = x + 4;
        auto take = [&](std::uint64_t& field) {
          if (field == 0xFFFFFFFF && q + 8 <= x + 4 + len) {
            field = le(b, q, 8);
            q += 8;
          }
        };
        take(e.size);
        take(e.compressed);
        take(e.local_offset);
      }
      x += 4 + len;
    }
    p += 46 + name_len + extra_len + comment_len;
    auto [first, fresh] = same_data.try_emplace(
        DataKey{e.local_offset, e.compressed, e.size, e.crc, e.method, e.flags}, z.entries_.size());
    e.same_data_as = first->second;
    z.index_.emplace(e.name, z.entries_.size());  // the first of a repeated name wins
    z.entries_.push_back(std::move(e));
  }
  return z;
}

namespace {

// Deflate's densest code, a bit each for a 258-byte match and its distance, inflates
// at most 1032 times: a declared size past that is not the data's.
constexpr std::uint64_t kMostDeflateRatio = 1032;

// What can be wrong with an entry's data, in one wording whichever inflater met it.
enum class DataFault { None, OutsideArchive, StoredSizes, CannotStart, Longer, Shorter, CutShort, Invalid };

std::string_view fault_text(DataFault f) {
  switch (f) {
    case DataFault::None: break;
    case DataFault::OutsideArchive: return "entry data lies outside the archive";
    case DataFault::StoredSizes: return "stored entry sizes disagree";
    case DataFault::CannotStart: return "decompression could not start";
    case DataFault::Longer: return "decompressed data is larger than the entry's size";
    case DataFault::Shorter: return "decompressed data is shorter than the entry's size";
    case DataFault::CutShort: return "unexpected end of compressed data";
    case DataFault::Invalid: return "invalid compressed data";
  }
  return {};
}

// Inflates `in`, whose data the entry says is `size` bytes, in one call into a buffer
// of exactly that size: for a size the data can hold.
DataFault inflate_in_one_call(std::string_view in, std::uint64_t size, std::string& out) {
  thread_local std::unique_ptr<inflate_state> state(new (std::nothrow) inflate_state);
  if (!state) return DataFault::CannotStart;
  out.resize(static_cast<std::size_t>(size));
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_DEFLATE;
  state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
  state->avail_in = static_cast<std::uint32_t>(in.size());
  state->next_out = reinterpret_cast<std::uint8_t*>(out.data());
  state->avail_out = static_cast<std::uint32_t>(out.size());
  switch (isal_inflate_stateless(state.get())) {
    case ISAL_DECOMP_OK: break;
    case ISAL_OUT_OVERFLOW: return DataFault::Longer;
    case ISAL_END_INPUT: return DataFault::CutShort;
    default: return DataFault::Invalid;
  }
  return state->total_out == size ? DataFault::None : DataFault::Shorter;
}

// Inflates with a buffer that grows with what actually inflates: a declared size the
// data cannot hold is only a claim, and a tiny file may declare a huge entry. With
// `head`, stops once that many bytes are out.
DataFault inflate_growing(std::string_view in, std::uint64_t size, std::optional<std::size_t> head, std::string& out) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return DataFault::CannotStart;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  std::uint64_t in_left = in.size();
  std::uint64_t produced_total = 0;
  char spare = 0;
  DataFault fault = DataFault::None;
  while (true) {
    zs.avail_in = static_cast<uInt>(std::min<std::uint64_t>(in_left, std::numeric_limits<uInt>::max()));
    const bool probing = produced_total == size;
    if (probing) {
      // Room for one more byte only to learn whether the stream would overrun.
      zs.next_out = reinterpret_cast<Bytef*>(&spare);
      zs.avail_out = 1;
    } else {
      if (produced_total == out.size()) {
        std::uint64_t grown = std::max<std::uint64_t>(out.size() * 2, head ? std::max<std::size_t>(*head, 1) : 1u << 16);
        out.resize(static_cast<std::size_t>(std::min(grown, size)));
      }
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced_total);
      zs.avail_out =
          static_cast<uInt>(std::min<std::uint64_t>(out.size() - produced_total, std::numeric_limits<uInt>::max()));
    }
    uInt before_in = zs.avail_in;
    uInt before_out = zs.avail_out;
    int rc = inflate(&zs, Z_NO_FLUSH);
    in_left -= before_in - zs.avail_in;
    std::uint64_t produced = before_out - zs.avail_out;
    if (probing && produced > 0) {
      fault = DataFault::Longer;
      break;
    }
    produced_total += produced;
    if (head && produced_total >= *head) break;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      fault = DataFault::Invalid;
      break;
    }
    if (produced == 0 && before_in == zs.avail_in) {
      fault = DataFault::CutShort;
      break;
    }
  }
  inflateEnd(&zs);
  if (fault != DataFault::None) return fault;
  if (head) {
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(produced_total, *head)));
    return DataFault::None;
  }
  return produced_total == size ? DataFault::None : DataFault::Shorter;
}

}  // namespace

ZipArchive::Read ZipArchive::read(std::string_view name, std::uint64_t limit) const {
  return read_entry(name, limit, std::nullopt);
}

ZipArchive::Read ZipArchive::read_head(std::string_view name, std::size_t n, std::uint64_t limit) const {
  return read_entry(name, limit, n);
}

ZipArchive::Read ZipArchive::read_entry(std::string_view name, std::uint64_t limit,
                                        std::optional<std::size_t> head) const {
  Read r;
  auto it = index_.find(std::string(name));
  if (it == index_.end()) return r;
  const Entry& e = entries_[it->second];
  std::string_view b = bytes_;
  if (e.flags & 1) {
    r.status = Status::Encrypted;
    return r;
  }
  if (e.method != 0 && e.method != 8) return r;  // a method we cannot read
  if (!fits(b, e.local_offset, 30) || le(b, e.local_offset, 4) != kLocalSig) return r;
  std::uint64_t data = e.local_offset + 30 + le(b, e.local_offset + 26, 2) + le(b, e.local_offset + 28, 2);
  auto failed = [&](std::string why) {
    r.status = Status::Failed;
    r.error = std::move(why);
    return r;
  };
  if (!fits(b, data, e.compressed)) return failed(std::string(fault_text(DataFault::OutsideArchive)));
  if (e.size > std::min(limit, kMaxEntrySize)) return failed(std::string(kEntryTooLarge));
  std::string_view in = b.substr(data, e.compressed);
  std::string out;
  DataFault fault = DataFault::None;
  if (e.method == 0) {
    if (e.compressed != e.size) fault = DataFault::StoredSizes;
    else out.assign(in.substr(0, head ? std::min<std::size_t>(*head, in.size()) : in.size()));
  } else if (!head && e.size <= e.compressed * kMostDeflateRatio + 4096 && in.size() <= UINT32_MAX) {
    fault = inflate_in_one_call(in, e.size, out);
  } else {
    fault = inflate_growing(in, e.size, head, out);
  }
  if (fault != DataFault::None) return failed(std::string(fault_text(fault)));
  // A head is only a look: its checksum cannot be had without the rest.
  if (!head) {
    const std::uint32_t crc = crc32_gzip_refl(0, reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
    if (crc != e.crc) return failed(std::string(kInvalidChecksum));
  }
  r.status = Status::Ok;
  r.bytes = std::move(out);
  return r;
}

std::uint64_t ZipArchive::declared_size(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? 0 : entries_[it->second].size;
}

std::optional<std::string> ZipArchive::first_with_same_data(std::string_view name) const {
  auto it = index_.find(std::string(name));
  if (it == index_.end()) return std::nullopt;
  return entries_[entries_[it->second].same_data_as].name;
}

std::vector<std::string> ZipArchive::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.name);
  return out;
}

}  // namespace pptd::convert
