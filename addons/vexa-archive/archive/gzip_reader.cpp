#include "archive/gzip_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace addons::archive {
namespace {

IoError bad_header() { return IoError::custom(IoKind::InvalidInput, "invalid gzip header"); }
IoError truncated() { return IoError::custom(IoKind::UnexpectedEof, "unexpected end of gzip stream"); }

}  // namespace

GzipReader::GzipReader(int fd, std::size_t buffer_size) : fd_(fd), in_(buffer_size) {
  if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) {
    failed_ = IoError::custom(IoKind::OutOfMemory, "cannot start the deflate decoder");
    return;
  }
  zs_ready_ = true;
  if (auto r = parse_header(); !r) failed_ = std::move(r).error();
}

GzipReader::~GzipReader() {
  if (zs_ready_) inflateEnd(&zs_);
}

IoResult<void> GzipReader::fill() {
  if (in_eof_) return {};
  for (;;) {
    ssize_t n = ::read(fd_, in_.data(), in_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoError::fromErrno(errno);
    }
    in_pos_ = 0;
    in_len_ = static_cast<std::size_t>(n);
    if (n == 0) in_eof_ = true;
    return {};
  }
}

IoResult<int> GzipReader::next_byte() {
  if (in_pos_ == in_len_) {
    if (auto r = fill(); !r) return std::move(r).error();
    if (in_pos_ == in_len_) return -1;
  }
  return static_cast<int>(in_[in_pos_++]);
}

IoResult<void> GzipReader::parse_header() {
  unsigned char fixed[10];
  for (auto& b : fixed) {
    auto c = next_byte();
    if (!c) return std::move(c).error();
    if (*c < 0) return bad_header();
    b = static_cast<unsigned char>(*c);
  }
  const unsigned flags = fixed[3];
  if (fixed[0] != 0x1f || fixed[1] != 0x8b || fixed[2] != 8 || (flags & 0xe0) != 0) return bad_header();
  auto skip = [&](std::size_t count) -> IoResult<void> {
    for (std::size_t i = 0; i < count; ++i) {
      auto c = next_byte();
      if (!c) return std::move(c).error();
      if (*c < 0) return bad_header();
    }
    return {};
  };
  auto skip_zero_terminated = [&]() -> IoResult<void> {
    for (;;) {
      auto c = next_byte();
      if (!c) return std::move(c).error();
      if (*c < 0) return bad_header();
      if (*c == 0) return {};
    }
  };
  if (flags & 0x04) {  // FEXTRA
    auto lo = next_byte();
    if (!lo) return std::move(lo).error();
    auto hi = next_byte();
    if (!hi) return std::move(hi).error();
    if (*lo < 0 || *hi < 0) return bad_header();
    if (auto r = skip(static_cast<std::size_t>(*lo | (*hi << 8))); !r) return r;
  }
  if (flags & 0x08)  // FNAME
    if (auto r = skip_zero_terminated(); !r) return r;
  if (flags & 0x10)  // FCOMMENT
    if (auto r = skip_zero_terminated(); !r) return r;
  if (flags & 0x02)  // FHCRC
    if (auto r = skip(2); !r) return r;
  return {};
}

IoResult<void> GzipReader::check_trailer() {
  std::uint32_t fields[2] = {0, 0};
  for (auto& field : fields) {
    for (int i = 0; i < 4; ++i) {
      auto c = next_byte();
      if (!c) return std::move(c).error();
      if (*c < 0) return truncated();
      field |= static_cast<std::uint32_t>(*c) << (8 * i);
    }
  }
  if (fields[0] != crc_) return IoError::custom(IoKind::InvalidData, "gzip trailer checksum mismatch");
  if (fields[1] != length_) return IoError::custom(IoKind::InvalidData, "gzip trailer length mismatch");
  return {};
}

IoResult<std::size_t> GzipReader::read(char* out, std::size_t n) {
  if (failed_) return *failed_;
  if (done_ || n == 0) return std::size_t{0};
  if (n > UINT_MAX) n = UINT_MAX;
  zs_.next_out = reinterpret_cast<Bytef*>(out);
  zs_.avail_out = static_cast<uInt>(n);
  while (zs_.avail_out == n) {
    if (in_pos_ == in_len_) {
      if (auto r = fill(); !r) {
        failed_ = std::move(r).error();
        return *failed_;
      }
      if (in_pos_ == in_len_) {
        failed_ = truncated();
        return *failed_;
      }
    }
    zs_.next_in = in_.data() + in_pos_;
    zs_.avail_in = static_cast<uInt>(in_len_ - in_pos_);
    int rc = inflate(&zs_, Z_NO_FLUSH);
    in_pos_ = in_len_ - zs_.avail_in;
    if (rc == Z_STREAM_END) {
      done_ = true;
      break;
    }
    if (rc == Z_MEM_ERROR) {
      failed_ = IoError::custom(IoKind::OutOfMemory, "out of memory in the deflate decoder");
      return *failed_;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      failed_ = IoError::custom(IoKind::InvalidInput, "corrupt deflate stream");
      return *failed_;
    }
  }
  std::size_t produced = n - zs_.avail_out;
  crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(produced)));
  length_ += static_cast<std::uint32_t>(produced);  // ISIZE is the length modulo 2^32
  if (done_) {
    if (auto r = check_trailer(); !r) {
      failed_ = std::move(r).error();
      // The bytes of this call are still good; the failure shows on the next read.
      if (produced == 0) return *failed_;
    }
  }
  return produced;
}

}  // namespace addons::archive
