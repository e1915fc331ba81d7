#pragma once
// The converter's failure texts, in one place.

#include <cstdint>
#include <string>
#include <string_view>

namespace pptd::convert {

inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kInvalidChecksum = "Invalid checksum";
inline constexpr std::string_view kNoSlides = "PPTX contains no slides";
inline constexpr std::string_view kPartTooLarge = "part needs more memory than a conversion may use";

inline std::string failed_to_read(std::string_view what, std::string_view why) {
  return "failed to read " + std::string(what) + ": " + std::string(why);
}
inline std::string invalid_archive(std::string_view why) { return "invalid OOXML archive: " + std::string(why); }
inline std::string missing_part(std::string_view name) { return "missing PPTX part: " + std::string(name); }
inline std::string missing_picture_part(std::string_view name) {
  return "missing picture part " + std::string(name) + ": shown as a missing image";
}
inline std::string diagram_without_drawing(std::string_view frame, std::uint64_t slide) {
  return "diagram " + std::string(frame) + " on slide " + std::to_string(slide) + " has no stored drawing: left out";
}
inline std::string diagram_drawing_empty(std::string_view frame, std::uint64_t slide) {
  return "diagram " + std::string(frame) + " on slide " + std::to_string(slide) + " has an empty stored drawing: left out";
}
inline std::string unknown_table_style(std::string_view id) {
  return "table style " + std::string(id) +
         " is neither defined by the deck nor a standard style: tables naming it are drawn without a style";
}
inline std::string table_style_not_carried(std::string_view id, std::string_view name) {
  return "table style " + std::string(id) + " (" + std::string(name) +
         ") is not defined by the deck and not carried by the converter: tables naming it are drawn without a style";
}
inline std::string chart_left_out(std::string_view frame, std::uint64_t slide) {
  return "chart " + std::string(frame) + " on slide " + std::to_string(slide) +
         " has no series that can be drawn: left out";
}
inline std::string chart_drawn_flat(std::string_view frame, std::uint64_t slide) {
  return "chart " + std::string(frame) + " on slide " + std::to_string(slide) +
         " is a 3-D chart: drawn as its 2-D counterpart";
}
inline std::string chart_kinds_left_out(std::string_view frame, std::uint64_t slide, std::string_view kinds) {
  return "chart " + std::string(frame) + " on slide " + std::to_string(slide) + " holds chart kinds that cannot be drawn (" +
         std::string(kinds) + "): left out";
}
inline std::string chart_shapes_left_out(std::string_view frame, std::uint64_t slide) {
  return "chart " + std::string(frame) + " on slide " + std::to_string(slide) + " has drawn shapes of its own: left out";
}
inline std::string object_without_preview(std::string_view frame, std::uint64_t slide) {
  return "embedded object " + std::string(frame) + " on slide " + std::to_string(slide) +
         " has no preview picture: left out";
}
// "an " before EMF, "a " before WMF.
inline std::string format_article(std::string_view format) { return format.substr(0, 1) == "E" ? "an " : "a "; }
// `format`: "EMF" or "WMF".
inline std::string picture_not_drawn(std::string_view name, std::uint64_t slide, std::string_view format) {
  return "picture " + std::string(name) + " on slide " + std::to_string(slide) + " is " + format_article(format) +
         std::string(format) + " picture, which cannot be drawn: shown as a missing image";
}
inline std::string object_preview_not_drawn(std::string_view name, std::uint64_t slide, std::string_view format) {
  return "embedded object " + std::string(name) + " on slide " + std::to_string(slide) + " has " +
         format_article(format) + std::string(format) + " preview picture, which cannot be drawn: shown as a missing image";
}
inline std::string object_preview_left_out(std::string_view name, std::uint64_t slide, std::string_view format) {
  return "embedded object " + std::string(name) + " on slide " + std::to_string(slide) + " has " +
         format_article(format) + std::string(format) + " preview picture, which cannot be drawn: left out";
}
// A password-protected presentation: an OLE compound file holding the encrypted
// package, or a zip archive whose entries are encrypted.
inline constexpr std::string_view kEncryptedFile =
    "the file is encrypted (password-protected); save it without a password to convert it";
inline constexpr std::string_view kEncryptedEntry = "entry is encrypted (password-protected)";
inline constexpr std::string_view kPictureTooLarge = "picture part is larger than any picture can be (256 MiB)";
inline std::string unusable_picture_part(std::string_view name, std::string_view why) {
  return "picture part " + std::string(name) + " left out (" + std::string(why) + "): shown as a missing image";
}
inline std::string package_too_large(std::uint64_t cap) {
  return "the converted package would be larger than a conversion may write (" + std::to_string(cap >> 20) + " MiB)";
}
inline std::string unusable_chart_part(std::string_view name, std::string_view frame, std::uint64_t slide,
                                       std::string_view why) {
  return "chart " + std::string(frame) + " on slide " + std::to_string(slide) + " left out: failed to read " +
         std::string(name) + " (" + std::string(why) + ")";
}
inline constexpr std::string_view kLogTarget = "convert";
inline std::string io_error_at(std::string_view path, std::string_view why) {
  return "I/O error at " + std::string(path) + ": " + std::string(why);
}

}  // namespace pptd::convert
