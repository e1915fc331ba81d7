#include "platform/fontdb/scan_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace platform::fontdb::detail {
namespace {

constexpr std::string_view kHeader = "vexa font scan 1";

std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[++i];
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n;
  }
  return out;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

template <class T>
bool number(std::string_view s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(st.st_size),
                   std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

ScanCache ScanCache::load(const std::filesystem::path& file) {
  ScanCache cache;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != kHeader) return cache;
  // Records: "file", path, size, mtime, face count; then one "face" line per face.
  while (std::getline(in, line)) {
    const auto f = fields(line);
    Entry entry;
    std::size_t count = 0;
    if (f.size() != 5 || f[0] != "file" || !number(f[2], entry.stamp.size) || !number(f[3], entry.stamp.mtime_ns) ||
        !number(f[4], count) || count > 4096)
      return ScanCache{};
    // The fields look into `line`, which the face lines below overwrite.
    std::filesystem::path font(unescape(f[1]));
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::getline(in, line)) return ScanCache{};
      const auto g = fields(line);
      FaceInfo face;
      unsigned style = 0, stretch = 0, mono = 0;
      if (g.size() < 7 || g[0] != "face" || !number(g[1], face.index) || !number(g[2], face.weight) ||
          !number(g[3], style) || style > 2 || !number(g[4], stretch) || stretch < 1 || stretch > 9 ||
          !number(g[5], mono) || mono > 1)
        return ScanCache{};
      face.style = static_cast<Style>(style);
      face.stretch = static_cast<Stretch>(stretch);
      face.monospaced = mono == 1;
      face.post_script_name = unescape(g[6]);
      for (std::size_t k = 7; k < g.size(); ++k) face.families.push_back(unescape(g[k]));
      entry.faces.push_back(std::move(face));
    }
    cache.entries_[std::move(font)] = std::move(entry);
  }
  return cache;
}

bool ScanCache::save(const std::filesystem::path& file) const {
  std::ostringstream out;
  out << kHeader << '\n';
  for (const auto& [path, entry] : entries_) {
    out << "file\t" << escape(path.string()) << '\t' << entry.stamp.size << '\t' << entry.stamp.mtime_ns << '\t'
        << entry.faces.size() << '\n';
    for (const FaceInfo& face : entry.faces) {
      out << "face\t" << face.index << '\t' << face.weight << '\t' << static_cast<unsigned>(face.style) << '\t'
          << static_cast<unsigned>(face.stretch) << '\t' << (face.monospaced ? 1 : 0) << '\t'
          << escape(face.post_script_name);
      for (const std::string& family : face.families) out << '\t' << escape(family);
      out << '\n';
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << out.str();
    f.flush();
    if (!f) {
      f.close();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

const std::vector<FaceInfo>* ScanCache::find(const std::filesystem::path& font, const FileStamp& stamp) const {
  auto it = entries_.find(font);
  return it != entries_.end() && it->second.stamp == stamp ? &it->second.faces : nullptr;
}

void ScanCache::put(const std::filesystem::path& font, const FileStamp& stamp, std::vector<FaceInfo> faces) {
  for (FaceInfo& f : faces) {
    f.id = 0;
    f.path.clear();
  }
  entries_[font] = Entry{stamp, std::move(faces)};
}

std::optional<std::filesystem::path> default_scan_cache_file() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return base / "vexa" / "font-scan";
}

}  // namespace platform::fontdb::detail
