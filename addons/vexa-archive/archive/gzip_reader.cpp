#include "archive/gzip_reader.hpp"

#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace addons::archive {
namespace {

IoError bad_header() { return IoError::custom(IoKind::InvalidInput, "invalid gzip header"); }
IoError truncated() { return IoError::custom(IoKind::UnexpectedEof, "unexpected end of gzip stream"); }
IoError corrupt() { return IoError::custom(IoKind::InvalidInput, "corrupt deflate stream"); }

// Raw deflate; the decoder keeps the CRC-32 of what it produced, the trailer is ours.
void start_member(inflate_state& state) {
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP_NO_HDR;
}

}  // namespace

struct InflateState {
  inflate_state state;
};

GzipReader::GzipReader(int fd, std::size_t buffer_size)
    : fd_(fd), in_(buffer_size), inflate_(std::make_unique<InflateState>()) {
  start_member(inflate_->state);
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

GzipReader::~GzipReader() = default;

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
  if (held_pos_ < held_len_) return static_cast<int>(held_[held_pos_++]);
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

// At the end of a member the decoder may hold bytes after it (the trailer's) in its bit
// buffer: past the padding to a whole byte, they are read again from there.
void GzipReader::take_back_buffered_bits() {
  inflate_state& st = inflate_->state;
  std::uint64_t bits = st.read_in;
  int length = st.read_in_length;
  if (length <= 0) return;
  bits >>= length % 8;
  length -= length % 8;
  held_pos_ = 0;
  held_len_ = 0;
  for (; length > 0 && held_len_ < sizeof held_; length -= 8, bits >>= 8) held_[held_len_++] = static_cast<unsigned char>(bits);
  st.read_in = 0;
  st.read_in_length = 0;
}

IoResult<bool> GzipReader::next_member() {
  for (int expected : {0x1f, 0x8b}) {
    auto c = next_byte();
    if (!c) return std::move(c).error();
    if (*c != expected) return false;
  }
  if (auto r = parse_header(); !r) return std::move(r).error();
  start_member(inflate_->state);
  crc_ = 0;
  length_ = 0;
  return true;
}

IoResult<std::size_t> GzipReader::read(char* out, std::size_t n) {
  if (failed_) return *failed_;
  if (done_ || n == 0) return std::size_t{0};
  if (n > UINT32_MAX) n = UINT32_MAX;
  inflate_state& st = inflate_->state;
  std::size_t produced = 0;
  auto count = [&](std::size_t bytes) {
    produced += bytes;
    length_ += static_cast<std::uint32_t>(bytes);  // ISIZE is the length modulo 2^32
  };
  // The bytes of this call are still good; the failure shows on the next read.
  auto fail = [&](IoError error) -> IoResult<std::size_t> {
    failed_ = std::move(error);
    if (produced > 0) return produced;
    return *failed_;
  };
  // An empty member gives nothing: the loop goes on into the next one.
  while (produced == 0 && !done_) {
    if (held_pos_ < held_len_) return fail(corrupt());  // only a trailer follows held bytes
    if (in_pos_ == in_len_) {
      if (auto r = fill(); !r) return fail(std::move(r).error());
      if (in_pos_ == in_len_) return fail(truncated());
    }
    st.next_in = in_.data() + in_pos_;
    st.avail_in = static_cast<std::uint32_t>(in_len_ - in_pos_);
    st.next_out = reinterpret_cast<std::uint8_t*>(out);
    st.avail_out = static_cast<std::uint32_t>(n);
    const int rc = isal_inflate(&st);
    if (st.next_in < in_.data() || st.next_in > in_.data() + in_len_) return fail(corrupt());
    in_pos_ = static_cast<std::size_t>(st.next_in - in_.data());
    count(n - st.avail_out);
    if (rc != ISAL_DECOMP_OK) return fail(corrupt());
    if (st.block_state == ISAL_BLOCK_FINISH) {
      crc_ = st.crc;
      take_back_buffered_bits();
      if (auto r = check_trailer(); !r) return fail(std::move(r).error());
      auto more = next_member();
      if (!more) return fail(std::move(more).error());
      done_ = !*more;
    }
  }
  return produced;
}

}  // namespace addons::archive
