#pragma once
// The conversion's pictures: one media file per image part, numbered in the
// order of first use.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// The file extension that an image's leading bytes show, if any.
std::optional<std::string> image_extension_of(std::string_view bytes);

class MediaStore {
 public:
  // Given the part path, the extension its bytes show (none when unknown).
  using Sniffer = std::function<std::optional<std::string>(const std::string& part_path)>;

  // Given the part path, a name for its bytes: parts whose bytes are the same (in a
  // zip, names whose records share one entry) get the same name, and one media file.
  using SameData = std::function<std::string(const std::string& part_path)>;

  MediaStore() = default;
  explicit MediaStore(Sniffer sniffer, SameData same_data = {})
      : sniffer_(std::move(sniffer)), same_data_(std::move(same_data)) {}

  // For work done ahead of its turn (a slide on another thread): store() gives a
  // stand-in for the path and keeps the order of first use, and settle_sources
  // puts the numbered paths in once the conversion's store has taken the parts.
  static MediaStore pending();

  // "media/image-{n}.{ext}"; the same part, or a part of the same data, always gets
  // the same path.
  const std::string& store(const std::string& part_path);
  // The path given to a part, if any.
  const std::string* find(const std::string& part_path) const;

  // (part path, media path) in order of first use.
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  Sniffer sniffer_;
  SameData same_data_;
  std::unordered_map<std::string, std::size_t> by_data_;
  bool pending_ = false;
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Replaces, in every "src" below `value`, the stand-in a pending store gave with
// the path `numbered` holds for the part.
void settle_sources(YamlValue& value, const MediaStore& numbered);

// The extension by the part's name: png, jpg (also for jpeg), gif, svg, else png.
std::string media_extension_by_name(std::string_view part_path);
// The extension a media file of the part gets: the format its bytes show;
// for bytes of no known format the part's own extension when it names no image
// format (lower case, letters and digits), else "bin"; by the name alone when
// the bytes cannot be read.
std::string media_extension_of(std::string_view part_path, std::optional<std::string_view> bytes);
// How many of a part's first bytes media_extension_of looks at.
inline constexpr std::size_t kMediaSniffBytes = 4096;
std::string unknown_media_extension(std::string_view part_path);

}  // namespace pptd::convert
