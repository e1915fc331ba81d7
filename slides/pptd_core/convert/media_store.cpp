#include "pptd_core/convert/media_store.hpp"

namespace pptd::convert {

std::optional<std::string> image_extension_of(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xFF\xD8\xFF")) return "jpg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts("BM") && b.size() >= 14) return "bmp";
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tiff";
  if (starts("%PDF-")) return "pdf";
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "webp";
  if (b.size() >= 44 && b.substr(0, 4) == std::string_view("\x01\0\0\0", 4) && b.substr(40, 4) == " EMF") {
    return "emf";
  }
  if (starts("\xD7\xCD\xC6\x9A") || starts(std::string_view("\x01\0\x09\0", 4)) ||
      starts(std::string_view("\x02\0\x09\0", 4))) {
    return "wmf";
  }
  // SVG: text whose first element is <svg, after an optional BOM, declaration,
  // comments or doctype.
  std::string_view head = b.substr(0, kMediaSniffBytes);
  std::size_t svg = head.find("<svg");
  if (svg != std::string_view::npos) {
    std::size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string_view::npos && head[first] == '<') return "svg";
  }
  return std::nullopt;
}

std::string media_extension_by_name(std::string_view part_path) {
  std::size_t dot = part_path.rfind('.');
  if (dot == std::string_view::npos) return "png";
  std::string ext(part_path.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "jpeg") return "jpg";
  if (ext == "png" || ext == "jpg" || ext == "gif" || ext == "svg") return ext;
  return "png";
}

std::string media_extension_of(std::string_view part_path, std::optional<std::string_view> bytes) {
  // The bytes decide when they show a known format, so an EMF never ends up
  // named .png; bytes of no known format never take an image format's name.
  if (!bytes) return media_extension_by_name(part_path);
  if (auto sniffed = image_extension_of(*bytes)) return *sniffed;
  return unknown_media_extension(part_path);
}

std::string unknown_media_extension(std::string_view part_path) {
  std::size_t dot = part_path.rfind('.');
  std::size_t slash = part_path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return "bin";
  std::string ext(part_path.substr(dot + 1));
  if (ext.empty() || ext.size() > 8) return "bin";
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "bin";
  }
  // These are formats the bytes would have shown.
  for (std::string_view sniffable : {"png", "jpg", "jpeg", "jpe", "gif", "bmp", "tif", "tiff", "webp", "emf", "wmf",
                                     "svg", "pdf"}) {
    if (ext == sniffable) return "bin";
  }
  return ext;
}

namespace {

// Never the start of a path a numbering store gives.
constexpr std::string_view kPendingPrefix = "\x01pending:";

}  // namespace

MediaStore MediaStore::pending() {
  MediaStore store;
  store.pending_ = true;
  return store;
}

const std::string* MediaStore::find(const std::string& part_path) const {
  auto it = index_.find(part_path);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

const std::string& MediaStore::store(const std::string& part_path) {
  auto it = index_.find(part_path);
  if (it != index_.end()) return entries_[it->second].second;
  if (pending_) {
    index_.emplace(part_path, entries_.size());
    entries_.emplace_back(part_path, std::string(kPendingPrefix) + part_path);
    return entries_.back().second;
  }
  std::string data;
  if (same_data_) {
    data = same_data_(part_path);
    if (auto same = by_data_.find(data); same != by_data_.end()) {
      index_.emplace(part_path, same->second);
      return entries_[same->second].second;
    }
  }
  std::string ext = media_extension_by_name(part_path);
  if (sniffer_) {
    if (auto sniffed = sniffer_(part_path)) ext = *sniffed;
  }
  std::string media = "media/image-" + std::to_string(entries_.size() + 1) + "." + ext;
  if (same_data_) by_data_.emplace(std::move(data), entries_.size());
  index_.emplace(part_path, entries_.size());
  entries_.emplace_back(part_path, std::move(media));
  return entries_.back().second;
}

void settle_sources(YamlValue& value, const MediaStore& numbered) {
  YamlValue& v = value.untagged();
  if (v.is_sequence()) {
    for (YamlValue& item : v.items()) settle_sources(item, numbered);
    return;
  }
  if (!v.is_mapping()) return;
  for (YamlPair& p : v.pairs()) {
    YamlValue& inner = p.value.untagged();
    const YamlValue& key = p.key.untagged();
    if (inner.is_string() && key.is_string() && key.as_string() == "src" &&
        std::string_view(inner.as_string()).substr(0, kPendingPrefix.size()) == kPendingPrefix) {
      if (const std::string* path = numbered.find(inner.as_string().substr(kPendingPrefix.size()))) {
        inner = YamlValue::string(*path);
      }
    } else {
      settle_sources(p.value, numbered);
    }
  }
}

}  // namespace pptd::convert
