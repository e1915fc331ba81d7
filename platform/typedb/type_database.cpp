#include "platform/typedb/type_database.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

namespace platform {
namespace {

struct TableEntry {
  const char* identifier;
  std::vector<const char*> parents;
  std::vector<const char*> mimeTypes;
  std::vector<const char*> extensions;
};

// The well-known identifiers; MIME types from shared-mime-info that appear here take
// these names, and the extensions listed come before the globs' own.
const std::vector<TableEntry>& table() {
  static const std::vector<TableEntry> entries = {
      {"public.item", {}, {}, {}},
      {"public.content", {}, {}, {}},
      {"public.data", {"public.item"}, {"application/octet-stream"}, {}},
      {"public.directory", {"public.item"}, {}, {}},
      {"public.folder", {"public.directory"}, {"inode/directory"}, {}},
      {"public.composite-content", {"public.content"}, {}, {}},
      {"public.text", {"public.data", "public.content"}, {}, {}},
      {"public.plain-text", {"public.text"}, {"text/plain"}, {"txt"}},
      {"public.utf8-plain-text", {"public.plain-text"}, {}, {}},
      {"public.source-code", {"public.plain-text"}, {}, {}},
      {"public.html", {"public.text"}, {"text/html"}, {"html"}},
      {"public.xml", {"public.text"}, {"application/xml"}, {"xml"}},
      {"public.json", {"public.text"}, {"application/json"}, {"json"}},
      {"public.comma-separated-values-text", {"public.text"}, {"text/csv"}, {"csv"}},
      {"net.daringfireball.markdown", {"public.plain-text"}, {"text/markdown"}, {"md"}},
      {"public.url", {"public.data"}, {}, {}},
      {"public.file-url", {"public.url"}, {}, {}},
      {"public.image", {"public.data", "public.content"}, {}, {}},
      {"public.png", {"public.image"}, {"image/png"}, {"png"}},
      {"public.jpeg", {"public.image"}, {"image/jpeg"}, {"jpeg"}},
      {"com.compuserve.gif", {"public.image"}, {"image/gif"}, {"gif"}},
      {"public.tiff", {"public.image"}, {"image/tiff"}, {"tiff"}},
      {"org.webmproject.webp", {"public.image"}, {"image/webp"}, {"webp"}},
      {"public.svg-image", {"public.image", "public.xml"}, {"image/svg+xml"}, {"svg"}},
      {"com.adobe.pdf", {"public.data", "public.composite-content"}, {"application/pdf"}, {"pdf"}},
      {"public.archive", {"public.data"}, {}, {}},
      {"com.pkware.zip-archive", {"public.archive"}, {"application/zip"}, {"zip"}},
      {"org.gnu.gnu-zip-archive", {"public.archive"}, {"application/gzip"}, {"gz"}},
      {"public.tar-archive", {"public.archive"}, {"application/x-tar"}, {"tar"}},
      {"public.audiovisual-content", {"public.data", "public.content"}, {}, {}},
      {"public.movie", {"public.audiovisual-content"}, {}, {}},
      {"public.audio", {"public.audiovisual-content"}, {}, {}},
      {"public.mpeg-4", {"public.movie"}, {"video/mp4"}, {"mp4"}},
      {"public.mp3", {"public.audio"}, {"audio/mpeg"}, {"mp3"}},
  };
  return entries;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The type a MIME type conforms to by its media type alone.
const char* mediaParent(std::string_view mime) {
  const std::string_view media = mime.substr(0, mime.find('/'));
  if (media == "text") return "public.plain-text";
  if (media == "image") return "public.image";
  if (media == "audio") return "public.audio";
  if (media == "video") return "public.movie";
  if (media == "inode" || media == "x-content" || media == "x-scheme-handler") return "public.item";
  return "public.data";
}

std::vector<std::string> lines(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    out.push_back(std::move(line));
  }
  return out;
}

void addUnique(std::vector<std::string>& list, std::string value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

TypeDatabase TypeDatabase::load(const std::vector<std::filesystem::path>& mimeDirs) {
  TypeDatabase db;
  db.addTable();
  for (const auto& dir : mimeDirs) db.addMimeDir(dir);
  // The higher weight wins, then the longer (more specific) pattern; stable otherwise.
  std::stable_sort(db.globs_.begin(), db.globs_.end(), [](const Glob& a, const Glob& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.pattern.size() > b.pattern.size();
  });
  return db;
}

const TypeDatabase& TypeDatabase::system() {
  static const TypeDatabase db = [] {
    std::vector<std::filesystem::path> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home == '/') {
      dirs.emplace_back(std::filesystem::path(home) / "mime");
    } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
      dirs.emplace_back(std::filesystem::path(h) / ".local/share/mime");
    }
    const char* data = std::getenv("XDG_DATA_DIRS");
    std::string list = data && *data ? data : "/usr/local/share:/usr/share";
    for (std::size_t from = 0; from <= list.size();) {
      std::size_t colon = list.find(':', from);
      if (colon == std::string::npos) colon = list.size();
      std::string entry = list.substr(from, colon - from);
      if (!entry.empty() && entry.front() == '/') dirs.emplace_back(std::filesystem::path(entry) / "mime");
      from = colon + 1;
    }
    return load(dirs);
  }();
  return db;
}

void TypeDatabase::addTable() {
  for (const TableEntry& e : table()) {
    Type& t = types_[e.identifier];
    for (const char* p : e.parents) t.parents.emplace_back(p);
    for (const char* m : e.mimeTypes) {
      t.mimeTypes.emplace_back(m);
      byMime_.emplace(m, e.identifier);
    }
    for (const char* x : e.extensions) t.extensions.emplace_back(x);
  }
}

std::string TypeDatabase::identifierForNewMime(const std::string& mime) {
  if (auto it = byMime_.find(mime); it != byMime_.end()) return it->second;
  std::string id = "org.freedesktop.mime.";
  for (char c : mime) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    id += c == '/' ? '.' : plain ? c : '-';
  }
  Type& t = types_[id];
  addUnique(t.mimeTypes, mime);
  if (t.parents.empty()) t.parents.emplace_back(mediaParent(mime));
  byMime_.emplace(mime, id);
  return id;
}

void TypeDatabase::addMimeDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return;
  auto canonical = [this](std::string_view text) {
    std::string mime = lower(text);
    if (auto it = aliases_.find(mime); it != aliases_.end()) mime = it->second;
    return mime;
  };
  for (const std::string& line : lines(dir / "aliases")) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    aliases_.emplace(lower(line.substr(0, space)), lower(line.substr(space + 1)));
  }
  for (const std::string& line : lines(dir / "types")) identifierForNewMime(canonical(line));
  for (const std::string& line : lines(dir / "subclasses")) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string child = identifierForNewMime(canonical(line.substr(0, space)));
    const std::string parent = identifierForNewMime(canonical(line.substr(space + 1)));
    // A subclass never turns a table type into a descendant of itself.
    if (child != parent && !conformsTo(parent, child)) addUnique(types_[child].parents, parent);
  }
  for (const std::string& line : lines(dir / "globs2")) {
    const auto c1 = line.find(':');
    const auto c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    const int weight = std::atoi(line.substr(0, c1).c_str());
    const std::string id = identifierForNewMime(canonical(line.substr(c1 + 1, c2 - c1 - 1)));
    std::string pattern = line.substr(c2 + 1);
    if (auto flags = pattern.find(':'); flags != std::string::npos) pattern.resize(flags);
    pattern = lower(pattern);
    if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
        pattern.find_first_of("*?[", 2) == std::string::npos) {
      addUnique(types_[id].extensions, pattern.substr(2));
    }
    globs_.push_back(Glob{weight, std::move(pattern), id});
  }
}

const TypeDatabase::Type* TypeDatabase::find(std::string_view identifier) const {
  auto it = types_.find(identifier);
  return it == types_.end() ? nullptr : &it->second;
}

bool TypeDatabase::knows(std::string_view identifier) const { return find(identifier) != nullptr; }

bool TypeDatabase::conformsTo(std::string_view identifier, std::string_view parent) const {
  if (!knows(identifier) || !knows(parent)) return false;
  std::vector<std::string> todo{std::string(identifier)};
  std::set<std::string> seen;
  while (!todo.empty()) {
    std::string id = std::move(todo.back());
    todo.pop_back();
    if (id == parent) return true;
    if (!seen.insert(id).second) continue;
    if (const Type* t = find(id)) todo.insert(todo.end(), t->parents.begin(), t->parents.end());
  }
  return false;
}

std::vector<std::string> TypeDatabase::parents(std::string_view identifier) const {
  const Type* t = find(identifier);
  return t ? t->parents : std::vector<std::string>{};
}

std::optional<std::string> TypeDatabase::preferredFilenameExtension(std::string_view identifier) const {
  const Type* t = find(identifier);
  if (!t || t->extensions.empty()) return std::nullopt;
  return t->extensions.front();
}

std::optional<std::string> TypeDatabase::preferredMimeType(std::string_view identifier) const {
  const Type* t = find(identifier);
  if (!t || t->mimeTypes.empty()) return std::nullopt;
  return t->mimeTypes.front();
}

std::optional<std::string> TypeDatabase::identifierForMimeType(std::string_view mimeType) const {
  std::string mime = lower(mimeType);
  if (auto it = aliases_.find(mime); it != aliases_.end()) mime = it->second;
  auto it = byMime_.find(mime);
  if (it == byMime_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> TypeDatabase::identifierForExtension(std::string_view extension) const {
  if (extension.empty()) return std::nullopt;
  const std::string ext = lower(extension);
  for (const auto& [id, type] : types_) {
    // Table types first: they list their preferred extension themselves.
    if (!type.extensions.empty() && type.extensions.front() == ext && id.rfind("org.freedesktop.", 0) != 0)
      return id;
  }
  return identifierForName("file." + ext);
}

std::optional<std::string> TypeDatabase::identifierForName(const std::string& fileName) const {
  const std::string name = lower(fileName);
  for (const Glob& g : globs_) {
    if (fnmatch(g.pattern.c_str(), name.c_str(), 0) == 0) return g.identifier;
  }
  return std::nullopt;
}

std::optional<std::string> TypeDatabase::identifierForFile(const std::filesystem::path& path) const {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  if (std::filesystem::is_directory(status)) return "public.folder";
  return identifierForName(path.filename().string()).value_or("public.data");
}

}  // namespace platform
