#include "platform/desktop/icons/theme_icon_service.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/desktop/icons/custom_icon_store.hpp"
#include "platform/desktop/icons/image_codec.hpp"
#include "platform/typedb/type_database.hpp"

namespace platform::desktop::icons {
namespace fs = std::filesystem;
namespace {

// "64x64" -> 64; 0 for anything else ("scalable", "symbolic").
int sizeOf(const std::string& dir) {
  auto x = dir.find('x');
  if (x == std::string::npos || x == 0) return 0;
  int n = 0;
  for (std::size_t i = 0; i < x; ++i) {
    if (dir[i] < '0' || dir[i] > '9') return 0;
    n = n * 10 + (dir[i] - '0');
  }
  return dir.substr(x + 1) == dir.substr(0, x) ? n : 0;
}

// Prefers the smallest size of at least 64, else the largest.
bool better(int candidate, int current) {
  if (current == 0) return true;
  if (candidate >= 64 && current >= 64) return candidate < current;
  if (candidate >= 64) return true;
  if (current >= 64) return false;
  return candidate > current;
}

std::optional<std::string> desktopEntryIcon(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
    else if (inEntry && line.rfind("Icon=", 0) == 0 && line.size() > 5) return line.substr(5);
  }
  return std::nullopt;
}

}  // namespace

ThemeIconService::ThemeIconService(std::vector<fs::path> themes) : themes_(std::move(themes)) {}

std::vector<fs::path> ThemeIconService::systemThemes() {
  std::vector<fs::path> roots;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home) roots.emplace_back(home);
  else if (const char* h = std::getenv("HOME"); h && *h) roots.push_back(fs::path(h) / ".local/share");
  std::string dirs = "/usr/local/share:/usr/share";
  if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d) dirs = d;
  for (std::size_t start = 0; start <= dirs.size();) {
    auto end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) roots.emplace_back(dirs.substr(start, end - start));
    start = end + 1;
  }
  std::vector<fs::path> out;
  for (const char* theme : {"Adwaita", "hicolor"})
    for (const auto& r : roots) out.push_back(r / "icons" / theme);
  return out;
}

void ThemeIconService::index() {
  if (indexed_) return;
  indexed_ = true;
  std::map<std::string, int> sizes;
  std::error_code ec;
  for (const auto& theme : themes_) {
    // An earlier theme wins for every name it has.
    std::map<std::string, std::pair<int, fs::path>> found;
    for (const auto& sizeDir : fs::directory_iterator(theme, ec)) {
      int size = sizeOf(sizeDir.path().filename().string());
      if (size == 0) continue;
      for (const auto& context : fs::directory_iterator(sizeDir.path(), ec))
        for (const auto& file : fs::directory_iterator(context.path(), ec)) {
          if (file.path().extension() != ".png") continue;
          std::string name = file.path().stem().string();
          if (byName_.count(name)) continue;
          auto it = found.find(name);
          if (it == found.end() || better(size, it->second.first)) found[name] = {size, file.path()};
        }
    }
    for (auto& [name, entry] : found) byName_[name] = entry.second;
  }
}

std::optional<fs::path> ThemeIconService::themeFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_);
  index();
  auto it = byName_.find(name);
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ThemeIconService::iconNames(const std::string& path) const {
  std::vector<std::string> names;
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (!ec && fs::is_directory(status)) return {"folder", "inode-directory"};
  if (!ec && fs::is_regular_file(status) && fs::path(path).extension() == ".desktop") {
    if (auto icon = desktopEntryIcon(path)) names.push_back(*icon);
    names.push_back("application-x-executable");
    return names;
  }
  if (!ec) {
    const auto& db = TypeDatabase::system();
    if (auto id = db.identifierForFile(path))
      if (auto mime = db.preferredMimeType(*id)) {
        std::string dashed = *mime;
        for (char& c : dashed)
          if (c == '/') c = '-';
        names.push_back(dashed);
        auto media = mime->substr(0, mime->find('/'));
        if (media == "image" || media == "text" || media == "audio" || media == "video" || media == "font")
          names.push_back(media + "-x-generic");
      }
  }
  names.push_back("text-x-generic");
  return names;
}

RgbaImage ThemeIconService::iconForFile(const std::string& path) {
  std::error_code ec;
  if (!path.empty() && fs::exists(path, ec))
    if (auto custom = customIconFile(path))
      if (auto image = decodeImageFile(*custom)) return std::move(*image);
  for (const auto& name : iconNames(path)) {
    std::optional<fs::path> file;
    if (!name.empty() && name[0] == '/') file = fs::path(name);
    else file = themeFile(name);
    if (file)
      if (auto image = decodeImageFile(file->string())) return std::move(*image);
  }
  return genericDocumentIcon();
}

bool ThemeIconService::setIcon(const RgbaImage& icon, const std::string& path) {
  if (icon.width == 0 || icon.height == 0) return false;
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return false;
  auto key = fs::canonical(path, ec);
  if (ec) return false;
  return storeCustomIcon(icon, key.string());
}

RgbaImage genericDocumentIcon() {
  constexpr uint32_t n = 64;
  RgbaImage img{n, n, std::vector<uint8_t>(n * n * 4, 0)};
  for (uint32_t y = 4; y < 60; ++y)
    for (uint32_t x = 12; x < 52; ++x) {
      bool edge = y == 4 || y == 59 || x == 12 || x == 51;
      uint8_t* p = img.rgba.data() + (y * n + x) * 4;
      p[0] = p[1] = p[2] = edge ? 0x80 : 0xf4;
      p[3] = 0xff;
    }
  return img;
}

}  // namespace platform::desktop::icons
