// zlib's rules for a deflate stream, applied while decoding its symbols only: code
// lengths over-subscribed, or incomplete (except a single one-bit code for literals or
// distances), no end-of-block code, too many symbols, a repeat with nothing before
// it or past the end, a reserved symbol, a distance before the start, stored lengths
// that disagree, or data ending early.
#include "pptd_core/render/deflate_rules.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace pptd::render {
namespace {

class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> data) : begin_(data.data()), p_(data.data()), end_(data.data() + data.size()) {}

  // At least 56 bits held; past the end, zero bits counted as padding. False once
  // bits past the end have been used.
  bool refill() {
    if (end_ - p_ >= 8) [[likely]] {
      std::uint64_t v;
      std::memcpy(&v, p_, 8);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      held_ |= v << held_n_;
      p_ += (63 - held_n_) >> 3;
      held_n_ |= 56;
      return true;
    }
    return refill_near_end();
  }
  std::uint32_t peek(unsigned n) const { return std::uint32_t(held_ & ((std::uint64_t(1) << n) - 1)); }
  void drop(unsigned n) {
    held_ >>= n;
    held_n_ -= n;
  }
  std::uint32_t take(unsigned n) {  // n <= 32, after a refill
    const std::uint32_t v = peek(n);
    drop(n);
    return v;
  }
  // Whether bits past the data were used.
  bool overrun() const { return overran_ || padding_ > held_n_; }

  // A stored block's header (from the next whole byte) and its bytes skipped; false
  // when the lengths disagree or the bytes are not all there.
  bool skip_stored(std::uint64_t& out) {
    drop(held_n_ % 8);
    if (overrun()) return false;
    std::size_t at = std::size_t(p_ - begin_) - (held_n_ - padding_) / 8;
    const std::size_t size = std::size_t(end_ - begin_);
    if (size - at < 4) return false;
    const unsigned len = begin_[at] | begin_[at + 1] << 8, nlen = begin_[at + 2] | begin_[at + 3] << 8;
    at += 4;
    if (len != (~nlen & 0xFFFFu) || size - at < len) return false;
    p_ = begin_ + at + len;
    held_ = 0;
    held_n_ = padding_ = 0;
    out += len;
    return true;
  }

 private:
  bool refill_near_end() {
    overran_ = overran_ || padding_ > held_n_;
    while (held_n_ <= 56) {
      if (p_ < end_) held_ |= std::uint64_t(*p_++) << held_n_;
      else padding_ += 8;
      held_n_ += 8;
    }
    return !overran_;
  }

  const std::uint8_t *begin_, *p_, *end_;
  std::uint64_t held_ = 0;
  unsigned held_n_ = 0, padding_ = 0;
  bool overran_ = false;
};

enum class Kind { CodeLengths, Literals, Distances };

constexpr unsigned kFastBits = 12;

struct Code {
  std::array<std::uint16_t, 1u << kFastBits> fast{};  // symbol << 4 | length; 0: longer or unused
  std::array<std::uint16_t, 16> count{};
  std::array<std::uint16_t, 288> symbols{};  // by length, then by value

  // zlib's inflate_table checks: false for a set it refuses.
  bool build(const std::uint8_t* lengths, unsigned n, Kind kind) {
    fast.fill(0);
    count.fill(0);
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    unsigned max = 15;
    while (max >= 1 && count[max] == 0) --max;
    if (max == 0) return kind != Kind::CodeLengths;  // no codes: any use of one fails
    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    if (left > 0 && (kind == Kind::CodeLengths || max != 1)) return false;
    std::array<std::uint16_t, 16> offset{};
    for (unsigned len = 1; len < 15; ++len) offset[len + 1] = std::uint16_t(offset[len] + count[len]);
    for (unsigned i = 0; i < n; ++i)
      if (lengths[i]) symbols[offset[lengths[i]]++] = std::uint16_t(i);
    // Canonical codes, bit-reversed for a reader that takes the low bits first.
    unsigned code = 0, index = 0;
    for (unsigned len = 1; len <= kFastBits; ++len) {
      for (unsigned k = 0; k < count[len]; ++k, ++code, ++index) {
        unsigned reversed = 0;
        for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        for (unsigned fill = reversed; fill < fast.size(); fill += 1u << len)
          fast[fill] = std::uint16_t(symbols[index] << 4 | len);
      }
      code <<= 1;
    }
    return true;
  }

  // A symbol, or -1 for a code the set does not hold. Needs 15 bits held.
  int decode(Bits& in) const {
    if (const std::uint16_t e = fast[in.peek(kFastBits)]) [[likely]] {
      in.drop(e & 15u);
      return e >> 4;
    }
    unsigned len = 0;
    const int sym = decode_long(in.peek(15), len);
    in.drop(len);
    return sym;
  }

  // Longer codes, one bit at a time, as in the canonical code's definition; kept out
  // of line so that the bit reader stays in registers.
  [[gnu::noinline]] int decode_long(std::uint32_t bits, unsigned& used) const {
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= 15; ++len) {
      code |= int(bits >> (len - 1) & 1u);
      const int n = count[len];
      if (code - n < first) {
        used = len;
        return symbols[std::size_t(index + code - first)];
      }
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return -1;
  }
};

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Tables {
  Code literals, distances;
};

const Tables& fixed_tables() {
  static const Tables t = [] {
    Tables f;
    std::uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    f.literals.build(lengths, 288, Kind::Literals);
    std::memset(lengths, 5, 32);
    f.distances.build(lengths, 32, Kind::Distances);
    return f;
  }();
  return t;
}

bool read_dynamic(Bits& in, Tables& t) {
  static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  in.refill();
  const unsigned nlen = in.take(5) + 257, ndist = in.take(5) + 1, ncode = in.take(4) + 4;
  if (nlen > 286 || ndist > 30) return false;
  std::uint8_t lengths[320] = {};
  for (unsigned i = 0; i < ncode; ++i) {
    in.refill();
    lengths[order[i]] = std::uint8_t(in.take(3));
  }
  Code code_lengths;
  if (!code_lengths.build(lengths, 19, Kind::CodeLengths)) return false;
  std::memset(lengths, 0, sizeof lengths);
  for (unsigned have = 0; have < nlen + ndist;) {
    in.refill();
    const int sym = code_lengths.decode(in);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[have++] = std::uint8_t(sym);
      continue;
    }
    std::uint8_t value = 0;
    unsigned copy;
    if (sym == 16) {
      if (have == 0) return false;
      value = lengths[have - 1];
      copy = 3 + in.take(2);
    } else if (sym == 17) {
      copy = 3 + in.take(3);
    } else {
      copy = 11 + in.take(7);
    }
    if (have + copy > nlen + ndist) return false;
    std::memset(lengths + have, value, copy);
    have += copy;
  }
  if (in.overrun() || lengths[256] == 0) return false;
  return t.literals.build(lengths, nlen, Kind::Literals) && t.distances.build(lengths + nlen, ndist, Kind::Distances);
}

bool walk_codes(Bits& bits, const Tables& t, std::uint64_t& total, std::uint64_t size) {
  // Copies of their own, which the compiler can keep in registers.
  Bits in = bits;
  std::uint64_t out = total;
  const auto done = [&](bool ok) {
    bits = in;
    total = out;
    return ok;
  };
  for (;;) {
    if (!in.refill()) return done(false);
    int sym = t.literals.decode(in);
    if (sym >= 0 && sym < 256) {  // a second symbol fits in the bits held
      ++out;
      sym = t.literals.decode(in);
      if (sym >= 0 && sym < 256) {
        ++out;
        continue;
      }
    }
    if (sym < 0) return done(false);
    if (sym == 256) return done(!in.overrun());
    const unsigned l = unsigned(sym) - 257;
    if (l >= 29) return done(false);
    const unsigned length = kLengthBase[l] + in.take(kLengthExtra[l]);
    if (!in.refill()) return done(false);
    const int d = t.distances.decode(in);
    if (d < 0 || d >= 30) return done(false);
    const unsigned distance = kDistBase[d] + in.take(kDistExtra[d]);
    if (distance > out || in.overrun()) return done(false);
    out += length;
    if (out > size) return done(false);
  }
}

}  // namespace

bool deflate_stream_acceptable(std::span<const std::uint8_t> raw, std::uint64_t size) {
  Bits in(raw);
  std::uint64_t out = 0;
  Tables dynamic;
  for (bool last = false; !last;) {
    in.refill();
    last = in.take(1) != 0;
    const unsigned type = in.take(2);
    if (type == 0) {
      if (!in.skip_stored(out)) return false;
    } else if (type == 1) {
      if (!walk_codes(in, fixed_tables(), out, size)) return false;
    } else if (type == 2) {
      if (!read_dynamic(in, dynamic) || !walk_codes(in, dynamic, out, size)) return false;
    } else {
      return false;
    }
    if (in.overrun() || out > size) return false;
  }
  return out == size;
}

}  // namespace pptd::render
