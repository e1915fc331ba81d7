#pragma once
// Decodes gzip data read from a file descriptor: one member after the other, as the format
// defines a file of several members (`cat a.gz b.gz`, pigz, backup tools), checking each
// member's trailer (CRC-32 and length) when it ends. Bytes after a member that do not
// start another one are not read. A malformed first header is found when the reader is
// made but reported by the first read, so opening an archive never fails on its content.
// Inflating is ISA-L's: decoding is most of the reading thread's work, and it decodes
// two to three times as fast as zlib.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "archive/byte_reader.hpp"

namespace addons::archive {

struct InflateState;

class GzipReader final : public ByteReader {
 public:
  // `fd` stays owned by the caller; compressed bytes are read through a buffer of
  // `buffer_size` bytes.
  GzipReader(int fd, std::size_t buffer_size);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  IoResult<std::size_t> read(char* out, std::size_t n) override;

 private:
  // The header after its two magic bytes, which the caller has read and checked.
  IoResult<void> parse_header();
  // After a member's trailer: true when another member starts there.
  IoResult<bool> next_member();
  IoResult<void> check_trailer();
  IoResult<void> fill();
  IoResult<int> next_byte();
  void take_back_buffered_bits();

  int fd_;
  std::vector<unsigned char> in_;
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool in_eof_ = false;
  std::unique_ptr<InflateState> inflate_;
  // Whole bytes the decoder had taken past the end of a member, given back to the trailer.
  unsigned char held_[8] = {};
  unsigned held_pos_ = 0;
  unsigned held_len_ = 0;
  bool done_ = false;
  std::optional<IoError> failed_;
  std::uint32_t crc_ = 0;
  std::uint32_t length_ = 0;
};

}  // namespace addons::archive
