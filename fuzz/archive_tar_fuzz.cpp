// Tar reading of outside bytes: every entry is read to its end and the regular files the
// small-file path would take are re-encoded as one-entry archives, which must read back
// as the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/small_files.hpp"
#include "archive/tar_reader.hpp"

using namespace addons::archive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryReader bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  TarReader reader(bytes);
  for (int n = 0; n < 10000; ++n) {
    auto entry = reader.next();
    if (!entry || !*entry) break;
    const TarEntry& e = **entry;
    if (e.is_regular() && e.size <= kSmallFileLimit && sanitize_entry_path(e.path)) {
      auto encoded = encode_single_entry(reader, e);
      if (!encoded) break;
      MemoryReader again_bytes(*encoded);
      TarReader again(again_bytes);
      auto copy = again.next();
      if (!copy || !*copy || (*copy)->path != e.path || (*copy)->size != e.size) std::abort();
      continue;
    }
    char buf[4096];
    for (;;) {
      auto r = reader.read_data(buf, sizeof buf);
      if (!r || *r == 0) break;
    }
  }
  return 0;
}
