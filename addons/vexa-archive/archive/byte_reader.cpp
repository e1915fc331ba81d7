#include "archive/byte_reader.hpp"

#include <algorithm>
#include <cstring>

namespace addons::archive {

IoResult<std::size_t> read_full(ByteReader& reader, char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    auto r = reader.read(out + got, n - got);
    if (!r) return std::move(r).error();
    if (*r == 0) break;
    got += *r;
  }
  return got;
}

IoResult<std::size_t> MemoryReader::read(char* out, std::size_t n) {
  std::size_t take = std::min(n, bytes_.size());
  std::memcpy(out, bytes_.data(), take);
  bytes_.remove_prefix(take);
  return take;
}

BufferedReader::BufferedReader(ByteReader& inner, std::size_t capacity) : inner_(inner), buf_(capacity) {}

IoResult<std::size_t> BufferedReader::read(char* out, std::size_t n) {
  if (pos_ == len_) {
    // A large read bypasses the buffer rather than copying twice.
    if (n >= buf_.size()) return inner_.read(out, n);
    auto r = inner_.read(buf_.data(), buf_.size());
    if (!r) return std::move(r).error();
    pos_ = 0;
    len_ = *r;
    if (len_ == 0) return std::size_t{0};
  }
  std::size_t take = std::min(n, len_ - pos_);
  std::memcpy(out, buf_.data() + pos_, take);
  pos_ += take;
  return take;
}

}  // namespace addons::archive
