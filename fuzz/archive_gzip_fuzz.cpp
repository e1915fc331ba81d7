// Gzip decoding of outside bytes, members one after the other: every read either gives
// bytes or an error, and an error stays for every later read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "archive/gzip_reader.hpp"

using namespace addons::archive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("gzip-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, data, size) != static_cast<ssize_t>(size) || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return 0;
  }
  {
    // A small input buffer puts member ends at every position of it.
    GzipReader gzip(fd, 61);
    char out[997];
    std::size_t total = 0;
    for (;;) {
      auto r = gzip.read(out, sizeof out);
      if (!r) {
        if (gzip.read(out, sizeof out).ok()) std::abort();
        break;
      }
      if (*r == 0) break;
      if (*r > sizeof out) std::abort();
      total += *r;
      if (total > (64u << 20)) break;  // a bomb is not what this looks for
    }
  }
  ::close(fd);
  return 0;
}
