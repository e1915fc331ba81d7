#pragma once
// What the extension is handed: item providers inside extension items inside the
// extension context. A provider offers representations by type identifier and loads
// them asynchronously, its callbacks running on background threads in whatever order
// the loads end.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch.hpp"

namespace share {

// A loaded value, or the localised description of why it did not load (both may be
// absent: nothing came, without an error).
template <typename T>
struct Loaded {
  std::optional<T> value;
  std::optional<std::string> error;
};

class ItemProvider {
 public:
  virtual ~ItemProvider() = default;
  virtual std::vector<std::string> registeredTypeIdentifiers() const = 0;
  virtual std::optional<std::string> suggestedName() const = 0;
  // True when a registered type conforms to the identifier (type database).
  bool hasItemConformingToTypeIdentifier(std::string_view identifier) const;

  // The object as a URL (absolute string) or as a string.
  virtual void loadURL(std::function<void(Loaded<std::string>)> completion) = 0;
  virtual void loadString(std::function<void(Loaded<std::string>)> completion) = 0;
  // A file holding the representation; it may be removed once the callback returns.
  virtual void loadFileRepresentation(const std::string& type,
                                      std::function<void(Loaded<std::filesystem::path>)> completion) = 0;
  virtual void loadDataRepresentation(const std::string& type,
                                      std::function<void(Loaded<std::string>)> completion) = 0;
};

// A provider built from a list of representations, for the command line and tests.
class ScriptedItemProvider : public ItemProvider {
 public:
  enum class Shape { url, string, file, data };
  struct Representation {
    std::string type;
    Shape shape = Shape::data;
    // The URL text, the string, the file's path, or the bytes.
    std::optional<std::string> payload;
    std::optional<std::string> error;  // reported instead of the payload
    // When the callback runs: after the gate is signalled (if any), then the delay.
    std::shared_ptr<platform::Semaphore> gate;
    std::chrono::milliseconds delay{0};
    bool never = false;  // the callback never comes
  };

  explicit ScriptedItemProvider(std::vector<Representation> representations,
                                std::optional<std::string> suggestedName = std::nullopt);

  // A file or folder on disk: its file URL, and its content as its own type.
  static std::shared_ptr<ScriptedItemProvider> forPath(const std::filesystem::path& path);
  static std::shared_ptr<ScriptedItemProvider> forText(std::string text);
  static std::shared_ptr<ScriptedItemProvider> forURL(std::string url);
  // Unnamed data of one type in a regular file, offered as its file representation.
  static std::shared_ptr<ScriptedItemProvider> forData(std::string type, const std::filesystem::path& path,
                                                       std::optional<std::string> suggestedName = std::nullopt);

  std::vector<std::string> registeredTypeIdentifiers() const override;
  std::optional<std::string> suggestedName() const override { return suggestedName_; }
  void setSuggestedName(std::optional<std::string> name) { suggestedName_ = std::move(name); }
  std::vector<Representation>& representations() { return representations_; }

  void loadURL(std::function<void(Loaded<std::string>)> completion) override;
  void loadString(std::function<void(Loaded<std::string>)> completion) override;
  void loadFileRepresentation(const std::string& type,
                              std::function<void(Loaded<std::filesystem::path>)> completion) override;
  void loadDataRepresentation(const std::string& type, std::function<void(Loaded<std::string>)> completion) override;

 private:
  const Representation* find(Shape shape, std::string_view type) const;
  template <typename T, typename Make>
  void deliver(const Representation* r, std::function<void(Loaded<T>)> completion, Make make, std::string missing);

  std::vector<Representation> representations_;
  std::optional<std::string> suggestedName_;
};

// The file URL of an absolute path ("file:///a%20b"), and back.
std::string fileURLForPath(const std::filesystem::path& path);
std::optional<std::filesystem::path> pathForFileURL(std::string_view url);

struct ExtensionItem {
  std::vector<std::shared_ptr<ItemProvider>> attachments;
  // False for an input item of another class; the request then has no attachments.
  bool isExtensionItem = true;
};

// The request's context: its input items, and completing the request.
class ExtensionContext {
 public:
  explicit ExtensionContext(std::vector<ExtensionItem> inputItems) : inputItems_(std::move(inputItems)) {}
  const std::vector<ExtensionItem>& inputItems() const { return inputItems_; }
  // Called with no returned items and no handler; counts the calls.
  void completeRequest();
  int completions() const { return completions_.load(); }
  // Runs (on the completing thread) each time the request is completed.
  void setOnComplete(std::function<void()> handler) { onComplete_ = std::move(handler); }

 private:
  std::vector<ExtensionItem> inputItems_;
  std::atomic<int> completions_{0};
  std::function<void()> onComplete_;
};

}  // namespace share
