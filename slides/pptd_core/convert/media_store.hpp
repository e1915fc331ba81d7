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

namespace pptd::convert {

// The file extension that an image's leading bytes show, if any.
std::optional<std::string> image_extension_of(std::string_view bytes);

class MediaStore {
 public:
  // Given the part path, the extension its bytes show (none when unknown).
  using Sniffer = std::function<std::optional<std::string>(const std::string& part_path)>;

  MediaStore() = default;
  explicit MediaStore(Sniffer sniffer) : sniffer_(std::move(sniffer)) {}

  // "media/image-{n}.{ext}"; the same part always gets the same path.
  const std::string& store(const std::string& part_path);

  // (part path, media path) in order of first use.
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  Sniffer sniffer_;
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The extension by the part's name: png, jpg (also for jpeg), gif, svg, else png.
std::string media_extension_by_name(std::string_view part_path);

}  // namespace pptd::convert
