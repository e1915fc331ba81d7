#pragma once
// Pull readers of bytes: a buffered reader over another reader, and a reader over bytes
// held in memory (the one-entry archives the file workers unpack).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_error.hpp"

namespace addons::archive {

using common::IoError;
using common::IoKind;
using common::IoResult;

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Up to `n` bytes into `out`; 0 only at the end of the data.
  virtual IoResult<std::size_t> read(char* out, std::size_t n) = 0;
};

// Reads until `n` bytes arrived or the data ended; returns how many arrived.
IoResult<std::size_t> read_full(ByteReader& reader, char* out, std::size_t n);

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}
  IoResult<std::size_t> read(char* out, std::size_t n) override;

 private:
  std::string_view bytes_;
};

class BufferedReader final : public ByteReader {
 public:
  BufferedReader(ByteReader& inner, std::size_t capacity);
  IoResult<std::size_t> read(char* out, std::size_t n) override;

 private:
  ByteReader& inner_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

}  // namespace addons::archive
