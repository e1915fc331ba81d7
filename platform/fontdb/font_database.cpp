#include "platform/fontdb/font_database.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/spare_cores.hpp"
#include "platform/fontdb/face_reader.hpp"
#include "platform/fontdb/scan_cache.hpp"
#include "platform/fontdb/system_fonts.hpp"

namespace platform::fontdb {

namespace {

// Font files mapped so far, shared by a database and its copies, so that a copy made
// for another font engine does not map the same file again. Any thread may ask.
class MappedFiles {
 public:
  base::Result<FontBytes> get(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    auto& cached = files_[path];
    if (!cached) {
      auto mapped = FontData::map_file(path);
      if (!mapped) {
        files_.erase(path);  // tried again next time
        return mapped.failure();
      }
      cached = std::move(mapped.value());
    }
    return cached;
  }

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, FontBytes> files_;
};

}  // namespace

struct Database::State {
  std::vector<FaceInfo> faces;
  std::vector<FontBytes> memory;  // per face; null for faces read from files
  std::shared_ptr<MappedFiles> files = std::make_shared<MappedFiles>();
  std::array<std::string, 5> generics;  // empty: not set

  std::size_t add(std::vector<FaceInfo> found, const std::filesystem::path& path, const FontBytes& data) {
    for (auto& f : found) {
      f.id = static_cast<FaceId>(faces.size());
      f.path = path;
      faces.push_back(std::move(f));
      memory.push_back(data);
    }
    return found.size();
  }
};

Database::Database() : state_(std::make_unique<State>()) {}
Database::~Database() = default;
Database::Database(const Database& other) : state_(std::make_unique<State>(*other.state_)) {}
Database& Database::operator=(const Database& other) {
  if (this != &other) state_ = std::make_unique<State>(*other.state_);
  return *this;
}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

base::Result<std::size_t> Database::load_file(const std::filesystem::path& path) {
  auto found = detail::read_file_faces(path);
  if (!found) return found.failure();
  return state_->add(std::move(found.value()), path, nullptr);
}

LoadReport Database::load_folder(const std::filesystem::path& folder) {
  LoadReport report;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
  if (ec) {
    report.failures.emplace_back(folder, ec.message());
    return report;
  }
  for (auto end = std::filesystem::recursive_directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) files.push_back(it->path());
  }
  // A stable order keeps face ids the same from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::string ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") continue;
    auto added = load_file(file);
    if (added) report.faces_added += *added;
    else report.failures.emplace_back(file, added.error());
  }
  return report;
}

LoadReport Database::load_system_fonts() {
  const std::vector<std::filesystem::path> files = detail::list_system_font_files();
  // Files unchanged since the last scan are taken from its cache; the rest are opened.
  const auto cache_file = detail::default_scan_cache_file();
  const detail::ScanCache previous = cache_file ? detail::ScanCache::load(*cache_file) : detail::ScanCache{};
  std::vector<std::optional<detail::FileStamp>> stamps(files.size());
  // Opening the faces is nearly the whole cost (a large collection takes a tenth of a
  // second) and every file stands alone, so idle cores help read them; they are added
  // in list order all the same, so face ids never depend on timing.
  std::vector<std::optional<base::Result<std::vector<FaceInfo>>>> found(files.size());
  std::vector<std::size_t> unread;
  for (std::size_t i = 0; i < files.size(); ++i) {
    stamps[i] = detail::stamp_of(files[i]);
    const std::vector<FaceInfo>* cached = stamps[i] ? previous.find(files[i], *stamps[i]) : nullptr;
    if (cached) found[i] = *cached;
    else unread.push_back(i);
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < unread.size();) {
      const std::size_t i = unread[k];
      try {
        found[i] = detail::read_file_faces(files[i]);
      } catch (const std::exception& e) {
        found[i] = base::fail(e.what());
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(1 + base::spare_cores(3), unread.size());
  for (std::size_t k = 1; k < wanted; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; this thread reads whatever is left
    }
  }
  work();
  for (std::thread& t : helpers) t.join();

  LoadReport report;
  detail::ScanCache next_cache;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& faces = *found[i];
    if (faces && stamps[i]) next_cache.put(files[i], *stamps[i], faces.value());
    if (faces) report.faces_added += state_->add(std::move(faces.value()), files[i], nullptr);
    else report.failures.emplace_back(files[i], faces.error());
  }
  // Written again only when a file was opened or one went away; failing files are never
  // kept, so they are tried again next time.
  const bool changed = next_cache.size() != previous.size() ||
                       std::any_of(unread.begin(), unread.end(), [&](std::size_t i) { return found[i]->ok(); });
  if (cache_file && changed) (void)next_cache.save(*cache_file);
  return report;
}

base::Result<std::size_t> Database::load_memory(FontBytes data) {
  if (!data) return base::fail("no font data");
  auto found = detail::read_memory_faces(data->bytes());
  if (!found) return found.failure();
  return state_->add(std::move(found.value()), {}, data);
}

base::Result<std::size_t> Database::load_memory(std::vector<std::uint8_t> data) {
  return load_memory(std::make_shared<const FontData>(std::move(data)));
}

const std::vector<FaceInfo>& Database::faces() const { return state_->faces; }

const FaceInfo* Database::face(FaceId id) const {
  return id < state_->faces.size() ? &state_->faces[id] : nullptr;
}

std::size_t Database::size() const { return state_->faces.size(); }

base::Result<FaceSource> Database::face_source(FaceId id) const {
  const FaceInfo* info = face(id);
  if (!info) return base::fail("no such face");
  if (const auto& mem = state_->memory[id]) return FaceSource{mem, info->index};
  auto bytes = state_->files->get(info->path);
  if (!bytes) return bytes.failure();
  return FaceSource{std::move(bytes.value()), info->index};
}

bool family_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool Database::has_family(std::string_view family) const {
  for (const auto& f : state_->faces) {
    for (const auto& name : f.families) {
      if (family_equals(name, family)) return true;
    }
  }
  return false;
}

void Database::set_generic(Generic generic, std::string family) {
  state_->generics[static_cast<std::size_t>(generic)] = std::move(family);
}

const std::string& Database::generic(Generic generic) const {
  return state_->generics[static_cast<std::size_t>(generic)];
}

}  // namespace platform::fontdb
