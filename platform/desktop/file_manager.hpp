#pragma once
// What a file-manager selection capture needs of the desktop: the frontmost application,
// the file manager's accessibility elements, and the general pasteboard with its change
// count. Implemented by the scripted `FileManagerModel` on this platform.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::desktop {

struct FrontmostApplication {
  int32_t pid = 0;
  std::optional<std::string> bundleIdentifier;
};

using FmElement = int;  // opaque element handle of one desktop

struct FmAttribute {
  enum class Kind { failure, none, string, number, boolean, url, elements, other };
  Kind kind = Kind::failure;
  std::string text;                 // string; url: its absolute string when `hasAbsolute`
  bool hasAbsolute = false;         // url
  int64_t number = 0;
  bool flag = false;
  std::vector<FmElement> elements;  // elements (an array of elements)
};

// One pasteboard item: (type, data) pairs in the item's order.
struct PasteboardItem {
  std::vector<std::pair<std::string, std::string>> pairs;
};

// What a pasteboard held at one moment, kept to be put back on it. Only the pasteboard that
// took it can put it back; its data may still be arriving when that happens.
class PasteboardSnapshot {
 public:
  virtual ~PasteboardSnapshot() = default;
  virtual bool empty() const = 0;  // no items
  // Why the snapshot does not hold everything the pasteboard held ("timeout": its owner did
  // not hand all of it over in time; "refused": it would not say what it holds); nothing
  // when it is whole. A pasteboard overwritten after an incomplete snapshot loses data.
  virtual std::optional<std::string> incomplete() const { return std::nullopt; }
  // Types made from the owner's text instead of read from the owner, which was, or would
  // have been, slow to make them.
  virtual std::vector<std::string> remade() const { return {}; }
};

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  virtual int64_t changeCount() = 0;
  virtual std::optional<std::vector<PasteboardItem>> items() = 0;  // nullopt: none
  virtual void clearContents() = 0;
  virtual void writeObjects(const std::vector<PasteboardItem>& items) = 0;

  // By default the items, read at once, and put back with one `writeObjects`, each item
  // followed by `appended`. A snapshot not whole by `deadline` says so (`incomplete`).
  virtual std::unique_ptr<PasteboardSnapshot> snapshot(std::chrono::steady_clock::time_point deadline);
  virtual void restore(const PasteboardSnapshot& snapshot,
                       const std::vector<std::pair<std::string, std::string>>& appended);
};

class FileManagerDesktop {
 public:
  virtual ~FileManagerDesktop() = default;
  virtual std::optional<FrontmostApplication> frontmostApplication() = 0;
  virtual std::optional<FmElement> applicationElement(int32_t pid) = 0;
  virtual FmAttribute copyAttribute(FmElement element, std::string_view name) = 0;
  virtual bool performAction(FmElement element, std::string_view action) = 0;
  virtual Pasteboard& pasteboard() = 0;
  virtual bool pathExists(const std::string& path) = 0;
};

}  // namespace platform::desktop
