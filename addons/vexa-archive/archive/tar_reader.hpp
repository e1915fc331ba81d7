#pragma once
// Reads tar entries one after the other from a byte reader. PAX extended headers ("x")
// and GNU long-name and long-link records ("L", "K") are folded into the entry that
// follows; every other header, including global headers ("g"), is an entry. Reading stops
// at the first all-zero block or at the end of the data between two entries.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/byte_reader.hpp"
#include "archive/tar_header.hpp"

namespace addons::archive {

struct TarEntry {
  HeaderBlock header{};               // the entry's own header block, as read
  char type = tar_type::kRegular;     // the header's type flag
  std::string path;                   // full path bytes (long names and PAX applied)
  std::optional<std::string> link_name;
  std::uint64_t size = 0;             // bytes of data that follow the header
  std::uint32_t mode = 0;
  std::uint64_t mtime = 0;
  // GNU sparse files ("S"): the data holds these (offset, length) pieces in order, and
  // the file is `real_size` bytes long with holes elsewhere.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sparse;
  std::uint64_t real_size = 0;

  bool is_regular() const { return type == tar_type::kRegular || type == tar_type::kRegularOld; }
};

class TarReader {
 public:
  explicit TarReader(ByteReader& source) : source_(source) {}

  // The next entry, or none at the end of the archive. The data of the entry before it is
  // skipped when it was not read.
  IoResult<std::optional<TarEntry>> next();

  // Reads the current entry's data; 0 at its end. Data that stops early is an error of
  // kind "UnexpectedEof".
  IoResult<std::size_t> read_data(char* out, std::size_t n);
  std::uint64_t data_remaining() const { return remaining_; }

 private:
  IoResult<void> skip_rest();
  IoResult<std::string> read_record(std::uint64_t size);
  IoResult<void> read_sparse_map(TarEntry& e);

  ByteReader& source_;
  std::uint64_t remaining_ = 0;  // data bytes of the current entry not yet read
  std::uint64_t padding_ = 0;    // zero bytes after the current entry's data
  bool finished_ = false;
};

}  // namespace addons::archive
