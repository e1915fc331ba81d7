#pragma once
// A zip archive held in memory, read through its central directory. Entries are
// found by exact name and read whole (stored or deflate) with their CRC-32
// checked. Our own reader, so the failure texts stay ours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"

namespace pptd::convert {

inline constexpr std::string_view kEntryTooLarge = "entry is too large";

class ZipArchive {
 public:
  // The most one entry may inflate to; a larger declared size is a read failure,
  // and inflating never goes past the declared size (zip bombs stay bounded).
  static constexpr std::uint64_t kMaxEntrySize = 1ull << 30;

  // The error text describes why the bytes are not a readable archive; for an OLE
  // compound file holding an encrypted package it is kEncryptedFile.
  static base::Result<ZipArchive> open(std::string bytes);

  enum class Status { Ok, Absent, Encrypted, Failed };
  struct Read {
    Status status = Status::Absent;
    std::string bytes;  // Ok: the entry's data
    std::string error;  // Failed: why
  };
  // Absent: no such entry, unsupported method or a damaged local header.
  // An entry declaring more than `limit` bytes fails with kEntryTooLarge.
  Read read(std::string_view name, std::uint64_t limit = kMaxEntrySize) const;
  // The first `n` bytes only (all of a shorter entry), for a look at what the entry
  // holds: failing as `read` would before inflating, its checksum unchecked.
  Read read_head(std::string_view name, std::size_t n, std::uint64_t limit = kMaxEntrySize) const;

  std::vector<std::string> names() const;
  // The size an entry declares it inflates to, as its directory says; 0 when absent.
  std::uint64_t declared_size(std::string_view name) const;
  // Directory records may all point at one local entry: of the names whose records
  // say the same data (local entry, method, flags, sizes, checksum), and so read the
  // same bytes, the first in the directory. The name itself when it shares with none;
  // none when absent.
  std::optional<std::string> first_with_same_data(std::string_view name) const;

 private:
  Read read_entry(std::string_view name, std::uint64_t limit, std::optional<std::size_t> head) const;

  struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;
    std::size_t same_data_as = 0;  // index of the first entry with the same data
  };
  std::string bytes_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace pptd::convert
