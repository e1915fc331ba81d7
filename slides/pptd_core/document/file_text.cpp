#include "pptd_core/document/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pptd {

std::string system_error_text(int err) { return std::strerror(err); }

base::Result<std::string> read_open_file(int fd, std::uint64_t max_bytes) {
  auto too_large = [] { return base::fail(system_error_text(EFBIG), EFBIG); };
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (std::uint64_t(st.st_size) > max_bytes) return too_large();
    out.resize(static_cast<std::size_t>(st.st_size));
  }
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      // Full at the size the file had: a one-byte probe tells its end from more to come,
      // so a file read whole never takes a buffer twice its size.
      char probe;
      const ssize_t n = ::read(fd, &probe, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::fail(system_error_text(errno));
      if (n == 0) break;
      if (out.size() >= max_bytes) return too_large();
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, std::max<std::size_t>(out.size() * 2, 65536))));
      out[got++] = probe;
      continue;
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(system_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

base::Result<std::string> read_file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(system_error_text(errno));
  auto bytes = read_open_file(fd);
  ::close(fd);
  return bytes;
}

namespace {

// Length of the valid UTF-8 sequence at the start of s, or 0 with *bad set to
// the number of bytes making up the maximal invalid prefix.
std::size_t utf8_sequence(std::string_view s, std::size_t* bad) {
  auto b = [&](std::size_t n) { return static_cast<unsigned char>(s[n]); };
  unsigned char c = b(0);
  *bad = 1;
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t n = 1; n < len; ++n) {
    *bad = n;
    if (n >= s.size()) return 0;
    unsigned char x = b(n);
    unsigned char l = n == 1 ? lo : 0x80, h = n == 1 ? hi : 0xBF;
    if (x < l || x > h) return 0;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  while (!s.empty()) {
    std::size_t bad;
    std::size_t n = utf8_sequence(s, &bad);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    std::size_t bad;
    std::size_t n = utf8_sequence(s, &bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      s.remove_prefix(bad);
    } else {
      out.append(s.substr(0, n));
      s.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace pptd
