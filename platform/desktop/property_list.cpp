#include "platform/desktop/property_list.hpp"

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "base/number.hpp"
#include "base/utf.hpp"

namespace platform::desktop {

namespace {

constexpr int kMaxDepth = 64;

// XML form -------------------------------------------------------------------------------

struct XmlReader {
  std::string_view s;
  std::size_t pos = 0;

  void skipSpace() {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r')) ++pos;
  }
  // Skips the prolog, doctype, comments and whitespace.
  void skipMisc() {
    for (;;) {
      skipSpace();
      if (s.substr(pos, 4) == "<!--") {
        auto end = s.find("-->", pos);
        pos = end == std::string_view::npos ? s.size() : end + 3;
      } else if (s.substr(pos, 2) == "<?" || s.substr(pos, 2) == "<!") {
        auto end = s.find('>', pos);
        pos = end == std::string_view::npos ? s.size() : end + 1;
      } else {
        return;
      }
    }
  }
  // Reads "<name ...>" or "<name/>"; returns the name, with selfClosing set.
  std::optional<std::string> openTag(bool& selfClosing) {
    skipMisc();
    if (pos >= s.size() || s[pos] != '<' || (pos + 1 < s.size() && s[pos + 1] == '/')) return std::nullopt;
    auto end = s.find('>', pos);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view inner = s.substr(pos + 1, end - pos - 1);
    selfClosing = !inner.empty() && inner.back() == '/';
    if (selfClosing) inner.remove_suffix(1);
    auto space = inner.find_first_of(" \t\r\n");
    pos = end + 1;
    return std::string(inner.substr(0, space));
  }
  bool closeTag(std::string_view name) {
    skipMisc();
    std::string tag = "</" + std::string(name);
    if (s.substr(pos, tag.size()) != tag) return false;
    pos += tag.size();
    skipSpace();
    if (pos >= s.size() || s[pos] != '>') return false;
    ++pos;
    return true;
  }
  std::optional<std::string> text(std::string_view name) {
    auto end = s.find("</" + std::string(name), pos);
    if (end == std::string_view::npos) return std::nullopt;
    std::string raw(s.substr(pos, end - pos));
    pos = end;
    if (!closeTag(name)) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      auto semi = raw.find(';', i);
      if (semi == std::string::npos) return std::nullopt;
      std::string entity = raw.substr(i + 1, semi - i - 1);
      if (entity == "amp") out += '&';
      else if (entity == "lt") out += '<';
      else if (entity == "gt") out += '>';
      else if (entity == "quot") out += '"';
      else if (entity == "apos") out += '\'';
      else if (entity.size() > 1 && entity[0] == '#') {
        std::optional<uint64_t> code;
        if (entity[1] == 'x') {
          uint64_t v = 0;
          for (std::size_t k = 2; k < entity.size(); ++k) {
            char c = entity[k];
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) >= 'a' && std::tolower(c) <= 'f') ? std::tolower(c) - 'a' + 10 : -1;
            if (d < 0 || v > 0x10FFFF) return std::nullopt;
            v = v * 16 + static_cast<uint64_t>(d);
          }
          code = v;
        } else {
          code = base::parseUInt(entity.substr(1));
        }
        if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return std::nullopt;
        base::appendUtf8(out, static_cast<char32_t>(*code));
      } else {
        return std::nullopt;
      }
      i = semi;
    }
    return out;
  }

  base::Result<PlistValue> value(int depth) {
    if (depth > kMaxDepth) return base::fail("property list nested too deeply");
    bool selfClosing = false;
    auto tag = openTag(selfClosing);
    if (!tag) return base::fail("property list: expected a value");
    if (*tag == "true" || *tag == "false") {
      if (!selfClosing && !closeTag(*tag)) return base::fail("property list: bad boolean");
      return PlistValue{*tag == "true"};
    }
    if (selfClosing) {
      if (*tag == "dict") return PlistValue{PlistDict{}};
      if (*tag == "array") return PlistValue{PlistArray{}};
      if (*tag == "string") return PlistValue{std::string()};
      return base::fail("property list: empty " + *tag);
    }
    if (*tag == "dict") {
      PlistDict dict;
      for (;;) {
        skipMisc();
        if (closeTag("dict")) return PlistValue{std::move(dict)};
        bool sc = false;
        auto key = openTag(sc);
        if (!key || *key != "key" || sc) return base::fail("property list: expected a key");
        auto name = text("key");
        if (!name) return base::fail("property list: bad key");
        auto v = value(depth + 1);
        if (!v) return v;
        dict[*name] = std::move(*v);
      }
    }
    if (*tag == "array") {
      PlistArray array;
      for (;;) {
        skipMisc();
        if (closeTag("array")) return PlistValue{std::move(array)};
        auto v = value(depth + 1);
        if (!v) return v;
        array.push_back(std::move(*v));
      }
    }
    auto body = text(*tag);
    if (!body) return base::fail("property list: bad " + *tag);
    if (*tag == "string" || *tag == "date") return PlistValue{*body};
    if (*tag == "integer") {
      auto i = base::parseInt(*body);
      if (!i) return base::fail("property list: bad integer");
      return PlistValue{*i};
    }
    if (*tag == "real") {
      auto d = base::parseDouble(*body);
      if (!d) return base::fail("property list: bad real");
      return PlistValue{*d};
    }
    if (*tag == "data") return PlistValue{PlistData{}};  // contents are not needed here
    return base::fail("property list: unknown element " + *tag);
  }
};

// Binary form ----------------------------------------------------------------------------

struct BinaryReader {
  std::string_view s;
  unsigned offsetSize = 0, refSize = 0;
  uint64_t count = 0, top = 0, tableOffset = 0;

  std::optional<uint64_t> uint(std::size_t at, unsigned size) const {
    if (size == 0 || size > 8 || at > s.size() || s.size() - at < size) return std::nullopt;
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
  }
  std::optional<std::size_t> offsetOf(uint64_t ref) const {
    if (ref >= count) return std::nullopt;
    auto off = uint(static_cast<std::size_t>(tableOffset + ref * offsetSize), offsetSize);
    if (!off || *off >= tableOffset) return std::nullopt;
    return static_cast<std::size_t>(*off);
  }
  // The length of a container or string: the low nibble, or an integer object after it.
  std::optional<std::pair<uint64_t, std::size_t>> length(std::size_t at) const {
    unsigned nibble = static_cast<unsigned char>(s[at]) & 0x0F;
    if (nibble != 0x0F) return std::make_pair(uint64_t{nibble}, at + 1);
    if (at + 1 >= s.size()) return std::nullopt;
    unsigned char marker = static_cast<unsigned char>(s[at + 1]);
    if ((marker & 0xF0) != 0x10) return std::nullopt;
    unsigned size = 1u << (marker & 0x0F);
    auto v = uint(at + 2, size);
    if (!v) return std::nullopt;
    return std::make_pair(*v, at + 2 + size);
  }

  base::Result<PlistValue> object(uint64_t ref, int depth) const {
    if (depth > kMaxDepth) return base::fail("property list nested too deeply");
    auto at = offsetOf(ref);
    if (!at) return base::fail("property list: bad object reference");
    unsigned char marker = static_cast<unsigned char>(s[*at]);
    unsigned kind = marker >> 4;
    if (marker == 0x08 || marker == 0x09) return PlistValue{marker == 0x09};
    if (kind == 0x1) {
      unsigned size = 1u << (marker & 0x0F);
      auto v = uint(*at + 1, size);
      if (!v) return base::fail("property list: bad integer");
      return PlistValue{static_cast<int64_t>(*v)};
    }
    if (kind == 0x2 || kind == 0x3) {
      unsigned size = 1u << (marker & 0x0F);
      auto v = uint(*at + 1, size);
      if (!v || (size != 4 && size != 8)) return base::fail("property list: bad real");
      double d;
      if (size == 8) std::memcpy(&d, &*v, 8);
      else {
        uint32_t f32 = static_cast<uint32_t>(*v);
        float f;
        std::memcpy(&f, &f32, 4);
        d = f;
      }
      if (kind == 0x3) return PlistValue{PlistDate{d}};
      return PlistValue{d};
    }
    auto len = length(*at);
    if (!len) return base::fail("property list: bad length");
    const uint64_t n = len->first;
    const std::size_t start = len->second;
    auto fits = [&](uint64_t bytes) { return start <= tableOffset && bytes <= tableOffset - start; };
    switch (kind) {
      case 0x4:
        if (!fits(n)) return base::fail("property list: bad data");
        return PlistValue{PlistData{std::vector<uint8_t>(s.begin() + start, s.begin() + start + n)}};
      case 0x5:
        if (!fits(n)) return base::fail("property list: bad string");
        return PlistValue{base::sanitizeUtf8(s.substr(start, n))};
      case 0x6: {
        if (n > (UINT64_MAX / 2) || !fits(n * 2)) return base::fail("property list: bad string");
        std::u16string u;
        for (uint64_t i = 0; i < n; ++i) u.push_back(static_cast<char16_t>(*uint(start + i * 2, 2)));
        return PlistValue{base::toUtf8(u)};
      }
      case 0xA: {
        if (n > count || !fits(n * refSize)) return base::fail("property list: bad array");
        PlistArray array;
        for (uint64_t i = 0; i < n; ++i) {
          auto item = object(*uint(start + i * refSize, refSize), depth + 1);
          if (!item) return item;
          array.push_back(std::move(*item));
        }
        return PlistValue{std::move(array)};
      }
      case 0xD: {
        if (n > count || !fits(n * 2 * refSize)) return base::fail("property list: bad dictionary");
        PlistDict dict;
        for (uint64_t i = 0; i < n; ++i) {
          auto key = object(*uint(start + i * refSize, refSize), depth + 1);
          if (!key) return key;
          auto* name = key->get<std::string>();
          if (!name) return base::fail("property list: a key that is not a string");
          auto item = object(*uint(start + (n + i) * refSize, refSize), depth + 1);
          if (!item) return item;
          dict[*name] = std::move(*item);
        }
        return PlistValue{std::move(dict)};
      }
      default:
        return base::fail("property list: unsupported object");
    }
  }
};

}  // namespace

base::Result<PlistValue> parsePropertyList(std::string_view bytes) {
  if (bytes.substr(0, 8) == "bplist00") {
    if (bytes.size() < 8 + 32) return base::fail("property list: truncated");
    BinaryReader r{bytes};
    std::size_t t = bytes.size() - 32;
    r.offsetSize = static_cast<unsigned char>(bytes[t + 6]);
    r.refSize = static_cast<unsigned char>(bytes[t + 7]);
    r.count = *r.uint(t + 8, 8);
    r.top = *r.uint(t + 16, 8);
    r.tableOffset = *r.uint(t + 24, 8);
    if (r.offsetSize < 1 || r.offsetSize > 8 || r.refSize < 1 || r.refSize > 8 || r.tableOffset < 8 ||
        r.tableOffset > t || r.count > (t - r.tableOffset) / r.offsetSize)
      return base::fail("property list: bad trailer");
    return r.object(r.top, 0);
  }
  XmlReader x{bytes};
  bool selfClosing = false;
  auto tag = x.openTag(selfClosing);
  if (!tag || *tag != "plist" || selfClosing) return base::fail("property list: no plist element");
  auto v = x.value(0);
  if (!v) return v;
  if (!x.closeTag("plist")) return base::fail("property list: unclosed plist element");
  return v;
}

base::Result<PlistValue> readPropertyListFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return parsePropertyList(ss.str());
}

std::optional<BundleInfo> openBundle(const std::string& bundlePath) {
  struct stat st {};
  if (::stat(bundlePath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  BundleInfo info;
  auto plist = readPropertyListFile(bundlePath + "/Contents/Info.plist");
  if (!plist) return info;
  auto* dict = plist->get<PlistDict>();
  if (!dict) return info;
  if (auto it = dict->find("CFBundleIdentifier"); it != dict->end())
    if (auto* s = it->second.get<std::string>()) info.identifier = *s;
  if (auto it = dict->find("CFBundleExecutable"); it != dict->end())
    if (auto* s = it->second.get<std::string>(); s && !s->empty())
      info.executablePath = bundlePath + "/Contents/MacOS/" + *s;
  return info;
}

}  // namespace platform::desktop
