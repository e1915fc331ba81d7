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
