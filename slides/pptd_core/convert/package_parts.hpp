#pragma once
// Reading single parts of the open package, and how relationship targets
// become part names.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"
#include "pptd_core/convert/zip_archive.hpp"

namespace pptd::convert {

// XML parts: absent (none), the text, or "failed to read {}: {}" (with
// kEncryptedEntry for an encrypted entry).
// What one XML part may cost a conversion: its text, the copies the rewrite
// passes make of it, and its tree at about kPartElementCost bytes per element.
// A part over the budget fails its read with kPartTooLarge, so memory stays
// bounded whatever the archive holds.
inline constexpr std::uint64_t kPartMemoryBudget = 512ull << 20;
inline constexpr std::uint64_t kPartTextCopies = 4;
inline constexpr std::uint64_t kPartElementCost = 300;
std::uint64_t xml_part_cost(std::string_view text);

base::Result<std::optional<std::string>> read_zip_part(const ZipArchive& archive, std::string_view name);
// The most a picture part may hold: the renderer decodes no larger picture, so a
// larger part could never show. Checked on the declared size, before inflating.
inline constexpr std::uint64_t kMaxPictureBytes = 256ull << 20;

// Media: the bytes, "missing PPTX part: {}" or "failed to read {}: {}" (with
// kEncryptedEntry for an encrypted entry, kPictureTooLarge past `limit`).
base::Result<std::string> read_zip_part_bytes(const ZipArchive& archive, std::string_view name,
                                              std::uint64_t limit = kMaxPictureBytes);

using RelationshipMap = std::unordered_map<std::string, std::string>;

// The presentation's relationships by a streaming scan (every type).
RelationshipMap scan_presentation_relationships(std::string_view text);
std::string slide_part_path(std::string_view target);
std::string rels_part_path(std::string_view part_path);
RelationshipMap read_relationships(const std::optional<std::string>& text);
std::optional<std::string> find_relationship_target(std::string_view rels_text, std::string_view type_suffix);
// A target against its owner's folder; one that starts with "/" is taken from
// the package root.
std::string resolve_relationship_target(std::string_view owner_path, std::string_view target);
std::optional<std::string> find_master_path(std::string_view layout_rels_text, std::string_view layout_path);

}  // namespace pptd::convert
