#pragma once
// What the last scan of the installed fonts found, kept between runs: opening every face
// of every installed file costs a few tenths of a second, and the files rarely change.
// An entry is used only while its file keeps the size and modification time it had.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "platform/fontdb/font_database.hpp"

namespace platform::fontdb::detail {

struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Absent when the file cannot be looked at.
std::optional<FileStamp> stamp_of(const std::filesystem::path& file);

class ScanCache {
 public:
  // An unreadable, foreign or damaged cache file reads as empty.
  static ScanCache load(const std::filesystem::path& file);
  // Replaces the file as a whole (a reader never sees half of it); false when it cannot.
  bool save(const std::filesystem::path& file) const;

  const std::vector<FaceInfo>* find(const std::filesystem::path& font, const FileStamp& stamp) const;
  void put(const std::filesystem::path& font, const FileStamp& stamp, std::vector<FaceInfo> faces);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    FileStamp stamp;
    std::vector<FaceInfo> faces;
  };
  std::map<std::filesystem::path, Entry> entries_;
};

// $XDG_CACHE_HOME (when absolute) or ~/.cache, then "vexa/font-scan"; absent without a home.
std::optional<std::filesystem::path> default_scan_cache_file();

}  // namespace platform::fontdb::detail
