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
  auto magic = [&]() -> IoResult<void> {
    for (int expected : {0x1f, 0x8b}) {
      auto c = next_byte();
      if (!c) return std::move(c).error();
      if (*c != expected) return bad_header();
    }
    return parse_header();
  };
  if (auto r = magic(); !r) failed_ = std::move(r).error();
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
  unsigned char fixed[10] = {0x1f, 0x8b};
  for (auto* b = fixed + 2; b != fixed + sizeof fixed; ++b) {
    auto c = next_byte();
    if (!c) return std::move(c).error();
    if (*c < 0) return bad_header();
    *b = static_cast<unsigned char>(*c);
  }
  const unsigned flags = fixed[3];
  if (fixed[2] != 8 || (flags & 0xe0) != 0) return bad_header();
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

IoResult<bool> GzipReader::next_member() {
  for (int expected : {0x1f, 0x8b}) {
    auto c = next_byte();
    if (!c) return std::move(c).error();
    if (*c != expected) return false;
  }
  if (auto r = parse_header(); !r) return std::move(r).error();
  if (inflateReset(&zs_) != Z_OK) return IoError::custom(IoKind::Other, "cannot restart the deflate decoder");
  crc_ = 0;
  length_ = 0;
  return true;
}

IoResult<std::size_t> GzipReader::read(char* out, std::size_t n) {
  if (failed_) return *failed_;
  if (done_ || n == 0) return std::size_t{0};
  if (n > UINT_MAX) n = UINT_MAX;
  zs_.next_out = reinterpret_cast<Bytef*>(out);
  zs_.avail_out = static_cast<uInt>(n);
  const Bytef* counted = zs_.next_out;  // bytes before it are in the member's CRC and length
  auto count = [&] {
    const auto produced = static_cast<uInt>(zs_.next_out - counted);
    crc_ = static_cast<std::uint32_t>(crc32(crc_, counted, produced));
    length_ += produced;  // ISIZE is the length modulo 2^32
    counted = zs_.next_out;
  };
  // The bytes of this call are still good; the failure shows on the next read.
  auto fail = [&](IoError error) -> IoResult<std::size_t> {
    count();
    failed_ = std::move(error);
    if (zs_.avail_out != n) return n - zs_.avail_out;
    return *failed_;
  };
  // An empty member gives nothing: the loop goes on into the next one.
  while (zs_.avail_out == n && !done_) {
    if (in_pos_ == in_len_) {
      if (auto r = fill(); !r) return fail(std::move(r).error());
      if (in_pos_ == in_len_) return fail(truncated());
    }
    zs_.next_in = in_.data() + in_pos_;
    zs_.avail_in = static_cast<uInt>(in_len_ - in_pos_);
    int rc = inflate(&zs_, Z_NO_FLUSH);
    in_pos_ = in_len_ - zs_.avail_in;
    if (rc == Z_STREAM_END) {
      count();
      if (auto r = check_trailer(); !r) return fail(std::move(r).error());
      auto more = next_member();
      if (!more) return fail(std::move(more).error());
      done_ = !*more;
      continue;
    }
    if (rc == Z_MEM_ERROR) return fail(IoError::custom(IoKind::OutOfMemory, "out of memory in the deflate decoder"));
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(IoError::custom(IoKind::InvalidInput, "corrupt deflate stream"));
  }
  count();
  return n - zs_.avail_out;
}

}  // namespace addons::archive
