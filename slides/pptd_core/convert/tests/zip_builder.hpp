#pragma once
// Builds zip archives in memory for tests, with knobs to damage them.

#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace pptd::convert::testing {

struct ZipEntryPlan {
  std::string name;
  std::string data;
  bool deflate = true;
  bool encrypted = false;        // only the flag; the data stays plain
  std::int64_t crc_delta = 0;    // added to the stored CRC
  std::int64_t size_delta = 0;   // added to the declared uncompressed size
  bool bad_local_header = false;
  std::size_t cut = 0;           // bytes cut from the end of the compressed data
  bool garbled = false;          // the compressed data's first byte flipped
  std::string same_data_as;      // only a directory record, pointing at this earlier entry's data
};

inline void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline std::string raw_deflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

inline void put64(std::string& s, std::uint64_t v) {
  put32(s, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
  put32(s, static_cast<std::uint32_t>(v >> 32));
}

// The same archive written the zip64 way: sizes and offsets in extra fields,
// a zip64 end record and its locator.
inline std::string build_zip64(const std::vector<ZipEntryPlan>& entries) {
  std::string out, central;
  for (const ZipEntryPlan& e : entries) {
    std::string body = e.deflate ? raw_deflate(e.data) : e.data;
    std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::uint64_t offset = out.size();
    std::string extra;
    put16(extra, 1);
    put16(extra, 24);
    put64(extra, e.data.size());
    put64(extra, body.size());
    put64(extra, offset);
    put32(out, 0x04034b50);
    put16(out, 45);
    put16(out, 0);
    put16(out, e.deflate ? 8 : 0);
    put32(out, 0);
    put32(out, crc);
    put32(out, 0xFFFFFFFF);
    put32(out, 0xFFFFFFFF);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 20);
    out += e.name;
    put16(out, 1);
    put16(out, 16);
    put64(out, e.data.size());
    put64(out, body.size());
    out += body;
    put32(central, 0x02014b50);
    put16(central, 45);
    put16(central, 45);
    put16(central, 0);
    put16(central, e.deflate ? 8 : 0);
    put32(central, 0);
    put32(central, crc);
    put32(central, 0xFFFFFFFF);
    put32(central, 0xFFFFFFFF);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, static_cast<std::uint32_t>(extra.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, 0xFFFFFFFF);
    central += e.name;
    central += extra;
  }
  std::uint64_t cd_offset = out.size();
  out += central;
  std::uint64_t zip64_end = out.size();
  put32(out, 0x06064b50);
  put64(out, 44);
  put16(out, 45);
  put16(out, 45);
  put32(out, 0);
  put32(out, 0);
  put64(out, entries.size());
  put64(out, entries.size());
  put64(out, central.size());
  put64(out, cd_offset);
  put32(out, 0x07064b50);
  put32(out, 0);
  put64(out, zip64_end);
  put32(out, 1);
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, 0xFFFF);
  put16(out, 0xFFFF);
  put32(out, 0xFFFFFFFF);
  put32(out, 0xFFFFFFFF);
  put16(out, 0);
  return out;
}

inline std::string build_zip(const std::vector<ZipEntryPlan>& entries) {
  std::string out, central;
  struct Written {
    std::uint32_t crc, compressed, usize, method, offset;
  };
  std::map<std::string, Written> written;
  auto record = [&](const std::string& name, std::uint32_t flags, const Written& w) {
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, flags);
    put16(central, w.method);
    put16(central, 0);
    put16(central, 0);
    put32(central, w.crc);
    put32(central, w.compressed);
    put32(central, w.usize);
    put16(central, static_cast<std::uint32_t>(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, w.offset);
    central += name;
  };
  for (const ZipEntryPlan& e : entries) {
    if (!e.same_data_as.empty()) {
      record(e.name, 0, written.at(e.same_data_as));
      continue;
    }
    std::string body = e.deflate ? raw_deflate(e.data) : e.data;
    body.resize(body.size() - std::min(e.cut, body.size()));
    if (e.garbled && !body.empty()) body[0] = static_cast<char>(body[0] ^ 0xFF);
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())) + e.crc_delta);
    std::uint32_t usize = static_cast<std::uint32_t>(static_cast<std::int64_t>(e.data.size()) + e.size_delta);
    std::uint32_t flags = e.encrypted ? 1 : 0;
    std::uint32_t method = e.deflate ? 8 : 0;
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, e.bad_local_header ? 0x01020304 : 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);
    put16(out, 0);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(body.size()));
    put32(out, usize);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += body;
    written[e.name] = {crc, static_cast<std::uint32_t>(body.size()), usize, method, offset};
    record(e.name, flags, written[e.name]);
  }
  std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

}  // namespace pptd::convert::testing
