#pragma once
// A database of font faces: what each face is called (every family name its `name`
// table holds, localised ones included), how heavy, slanted and wide it is, and where
// its bytes live. Faces come from files, folders, collections and memory; the system's
// font files are listed through fontconfig. Text layout, charts and the math layout
// look faces up here and open them with their own font engine from `face_source`.
//
// Loading and set_generic need one owner; the const members may be called from many
// threads at once on one database, `face_source` included. Copies share the font bytes
// (a snapshot), including files mapped later through any of them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace platform::fontdb {

using FaceId = std::uint32_t;

// The read-only bytes of a font file or memory block. A file is mapped, not read: only
// the pages a font engine touches are brought in, which matters for large collections
// of which one face and a few glyphs are used. The bytes stay valid as long as the
// object lives.
class FontData {
 public:
  explicit FontData(std::vector<std::uint8_t> bytes);
  ~FontData();
  FontData(const FontData&) = delete;
  FontData& operator=(const FontData&) = delete;

  // The whole file, mapped. Fails with the system error text (and errno as the code).
  static base::Result<std::shared_ptr<const FontData>> map_file(const std::filesystem::path& path);

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  FontData() = default;
  std::vector<std::uint8_t> owned_;
  void* mapping_ = nullptr;  // set for a mapped file; `data_` points into it
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

using FontBytes = std::shared_ptr<const FontData>;

enum class Style { Normal, Italic, Oblique };

// Width classes as the OS/2 table numbers them: 1 ultra-condensed .. 5 normal .. 9
// ultra-expanded.
enum class Stretch : std::uint8_t {
  UltraCondensed = 1, ExtraCondensed, Condensed, SemiCondensed, Normal,
  SemiExpanded, Expanded, ExtraExpanded, UltraExpanded
};

struct FaceInfo {
  FaceId id = 0;
  // Typographic family names first (US English first), then the legacy family names
  // not already listed; each name once.
  std::vector<std::string> families;
  std::string post_script_name;
  std::uint16_t weight = 400;
  Style style = Style::Normal;
  Stretch stretch = Stretch::Normal;
  bool monospaced = false;
  std::filesystem::path path;   // empty for faces loaded from memory
  std::uint32_t index = 0;      // face index inside a collection
};

// Where a face's bytes are: the whole file (or memory block) and the face index in it.
struct FaceSource {
  FontBytes data;
  std::uint32_t index = 0;
};

struct Query {
  std::vector<std::string> families;  // tried in order, ASCII case ignored
  std::uint16_t weight = 400;
  Style style = Style::Normal;
  Stretch stretch = Stretch::Normal;
};

enum class Generic { Serif, SansSerif, Monospace, Cursive, Fantasy };

// The outcome of loading a folder or the system fonts: faces added and the files that
// did not load, each with the reason.
struct LoadReport {
  std::size_t faces_added = 0;
  std::vector<std::pair<std::filesystem::path, std::string>> failures;
};

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&);
  Database& operator=(const Database&);
  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;

  // Every face of a font file or collection. Fails when the file cannot be read
  // ("<system error text>") or holds no usable face.
  base::Result<std::size_t> load_file(const std::filesystem::path& path);
  // Every font file below a folder, subfolders included (symbolic links are not
  // followed into folders). Files that do not parse are reported, not fatal.
  LoadReport load_folder(const std::filesystem::path& folder);
  // The fonts fontconfig lists for this system.
  LoadReport load_system_fonts();
  // A font (or collection) held in memory; the bytes are shared, not copied.
  base::Result<std::size_t> load_memory(FontBytes data);
  base::Result<std::size_t> load_memory(std::vector<std::uint8_t> data);

  const std::vector<FaceInfo>& faces() const;
  const FaceInfo* face(FaceId id) const;
  std::size_t size() const;

  // The bytes of a face: memory faces share theirs; a file is mapped on first use and
  // kept for this database and its copies. Fails with the system error text when the
  // file is gone.
  base::Result<FaceSource> face_source(FaceId id) const;

  // Best face by the CSS font-matching rules (stretch, then style, then weight) among
  // the faces of the first listed family that has any; a generic name
  // ("serif", "sans-serif", ...) stands for its family.
  std::optional<FaceId> query(const Query& query) const;
  bool has_family(std::string_view family) const;

  void set_generic(Generic generic, std::string family);
  const std::string& generic(Generic generic) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ASCII case-insensitive equality, the rule families are matched by.
bool family_equals(std::string_view a, std::string_view b);

}  // namespace platform::fontdb
