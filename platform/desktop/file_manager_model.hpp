#pragma once
// A scripted file manager for tests: the frontmost application, the file manager's
// accessibility elements, and a general pasteboard with a change count. Pressing an
// element with a scripted Copy writes its items from another thread after a delay.
//
// Fixture shape (every key optional):
// { "frontmost": {"pid": 77, "bundleIdentifier": "com.apple.finder"} | null,
//   "apps": {"77": "<element id>"},
//   "elements": {"<id>": {"<attribute>": <value>, ...,
//                         "press": {"items": [<item>...], "delayMs": 50} | "fail"}},
//   "pasteboard": {"changeCount": 1, "items": [<item>...], "unreadable": "timeout"},
//   "existingPaths": ["/some/folder"] }
// <item>: [[type, data]...]; <value>: a string, an integer, a boolean, {"url": s | null},
// {"elements": [ids]}, {"error": true}, {"other": true}, or null (no value).

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/result.hpp"
#include "platform/desktop/file_manager.hpp"

namespace platform::desktop {

class FileManagerModel final : public FileManagerDesktop, public Pasteboard {
 public:
  static base::Result<std::unique_ptr<FileManagerModel>> load(std::string_view json);
  static base::Result<std::unique_ptr<FileManagerModel>> loadFile(const std::string& path);
  FileManagerModel() = default;
  ~FileManagerModel() override;  // joins the Copy threads

  // Scripting and inspection.
  std::vector<PasteboardItem> contents();
  int pressCount(std::string_view id);
  // Called after every read of the pasteboard's items, with the number of reads so far.
  void onItemsRead(std::function<void(int)> hook);
  // Waits until every scripted Copy has landed.
  void settle();

  // FileManagerDesktop
  std::optional<FrontmostApplication> frontmostApplication() override;
  std::optional<FmElement> applicationElement(int32_t pid) override;
  FmAttribute copyAttribute(FmElement element, std::string_view name) override;
  bool performAction(FmElement element, std::string_view action) override;
  Pasteboard& pasteboard() override { return *this; }
  bool pathExists(const std::string& path) override;

  // Pasteboard
  int64_t changeCount() override;
  std::optional<std::vector<PasteboardItem>> items() override;
  void clearContents() override;
  void writeObjects(const std::vector<PasteboardItem>& items) override;
  // With "unreadable" set, every snapshot is incomplete for that reason.
  std::unique_ptr<PasteboardSnapshot> snapshot(std::chrono::steady_clock::time_point deadline) override;

 private:
  struct Press {
    bool fails = false;
    std::vector<PasteboardItem> items;
    int delayMs = 0;
  };
  struct Element {
    std::string id;
    std::map<std::string, FmAttribute, std::less<>> attrs;
    std::optional<Press> press;
    int presses = 0;
  };

  std::mutex mu_;
  std::optional<FrontmostApplication> frontmost_;
  std::map<int32_t, FmElement> apps_;
  std::vector<Element> elements_;
  std::set<std::string> existing_;
  int64_t changeCount_ = 0;
  std::vector<PasteboardItem> board_;
  std::optional<std::string> unreadable_;
  std::function<void(int)> itemsHook_;
  int itemsReads_ = 0;
  std::vector<std::thread> copies_;
};

}  // namespace platform::desktop
