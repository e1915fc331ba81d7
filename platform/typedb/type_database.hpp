#pragma once
// The type database: uniform type identifiers, which type conforms to which, their
// MIME types and preferred file name extensions, and the content type of a file.
//
// A fixed table holds the well-known identifiers ("public.data", "public.png",
// "com.adobe.pdf" ...); the shared-mime-info database (types, aliases, subclasses,
// globs2 under each XDG "mime" folder) adds every MIME type it lists, under the
// table's identifier when there is one, else under "org.freedesktop.mime.<type>".

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TypeDatabase {
 public:
  // The table alone, then each shared-mime-info folder in priority order (the first
  // folder wins where two disagree). Missing folders or files are skipped.
  static TypeDatabase load(const std::vector<std::filesystem::path>& mimeDirs);
  // $XDG_DATA_HOME/mime, then each $XDG_DATA_DIRS entry's "mime" (default
  // /usr/local/share:/usr/share); built once, safe under concurrent first use.
  static const TypeDatabase& system();

  // True when the identifier names a type this database knows.
  bool knows(std::string_view identifier) const;
  // Reflexive and transitive; false when either identifier is unknown.
  bool conformsTo(std::string_view identifier, std::string_view parent) const;
  // The identifiers the type directly conforms to.
  std::vector<std::string> parents(std::string_view identifier) const;
  // Without the leading dot ("png"); absent when the type has none or is unknown.
  std::optional<std::string> preferredFilenameExtension(std::string_view identifier) const;
  std::optional<std::string> preferredMimeType(std::string_view identifier) const;
  // Aliases are resolved; MIME types compare without case.
  std::optional<std::string> identifierForMimeType(std::string_view mimeType) const;
  // The type whose file names end in ".<extension>" (without case); absent when none.
  std::optional<std::string> identifierForExtension(std::string_view extension) const;
  // The content type of an existing item: "public.folder" for a folder, else the type
  // its name matches, else "public.data". Absent when nothing exists at the path.
  std::optional<std::string> identifierForFile(const std::filesystem::path& path) const;

 private:
  struct Type {
    std::vector<std::string> parents;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> extensions;  // preferred first
  };
  struct Glob {
    int weight;
    std::string pattern;  // lower case
    std::string identifier;
  };

  TypeDatabase() = default;
  void addTable();
  void addMimeDir(const std::filesystem::path& dir);
  std::string identifierForNewMime(const std::string& mime);
  const Type* find(std::string_view identifier) const;
  std::optional<std::string> identifierForName(const std::string& fileName) const;

  std::map<std::string, Type, std::less<>> types_;
  std::map<std::string, std::string, std::less<>> byMime_;   // lower-case MIME -> identifier
  std::map<std::string, std::string, std::less<>> aliases_;  // lower-case alias -> MIME
  std::vector<Glob> globs_;
};

}  // namespace platform
