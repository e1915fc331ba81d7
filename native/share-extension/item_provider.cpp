#include "share-extension/item_provider.hpp"

#include <algorithm>
#include <thread>

#include "base/url.hpp"
#include "platform/typedb/type_database.hpp"
#include "share-extension/share_constants.hpp"
#include "share-extension/staged_copy.hpp"

namespace share {

bool ItemProvider::hasItemConformingToTypeIdentifier(std::string_view identifier) const {
  const auto& db = platform::TypeDatabase::system();
  for (const std::string& type : registeredTypeIdentifiers()) {
    if (type == identifier || db.conformsTo(type, identifier)) return true;
  }
  return false;
}

ScriptedItemProvider::ScriptedItemProvider(std::vector<Representation> representations,
                                           std::optional<std::string> suggestedName)
    : representations_(std::move(representations)), suggestedName_(std::move(suggestedName)) {}

std::vector<std::string> ScriptedItemProvider::registeredTypeIdentifiers() const {
  std::vector<std::string> out;
  for (const Representation& r : representations_) {
    if (std::find(out.begin(), out.end(), r.type) == out.end()) out.push_back(r.type);
  }
  return out;
}

const ScriptedItemProvider::Representation* ScriptedItemProvider::find(Shape shape, std::string_view type) const {
  for (const Representation& r : representations_) {
    if (r.shape == shape && (type.empty() || r.type == type)) return &r;
  }
  return nullptr;
}

template <typename T, typename Make>
void ScriptedItemProvider::deliver(const Representation* r, std::function<void(Loaded<T>)> completion, Make make,
                                   std::string missing) {
  if (r && r->never) return;
  Representation copy = r ? *r : Representation{};
  const bool found = r != nullptr;
  platform::Queue::global().async([copy, found, completion = std::move(completion), make,
                                   missing = std::move(missing)] {
    if (copy.gate) copy.gate->wait();
    if (copy.delay.count() > 0) std::this_thread::sleep_for(copy.delay);
    Loaded<T> loaded;
    if (!found) loaded.error = missing;
    else if (copy.error) loaded.error = copy.error;
    else if (copy.payload) loaded.value = make(*copy.payload);
    completion(std::move(loaded));
  });
}

void ScriptedItemProvider::loadURL(std::function<void(Loaded<std::string>)> completion) {
  const Representation* r = find(Shape::url, {});
  deliver<std::string>(r, std::move(completion), [](const std::string& s) { return s; },
                       "The item cannot be loaded as a URL.");
}

void ScriptedItemProvider::loadString(std::function<void(Loaded<std::string>)> completion) {
  const Representation* r = find(Shape::string, {});
  deliver<std::string>(r, std::move(completion), [](const std::string& s) { return s; },
                       "The item cannot be loaded as text.");
}

void ScriptedItemProvider::loadFileRepresentation(const std::string& type,
                                                  std::function<void(Loaded<std::filesystem::path>)> completion) {
  const Representation* r = find(Shape::file, type);
  deliver<std::filesystem::path>(r, std::move(completion),
                                 [](const std::string& s) { return std::filesystem::path(s); },
                                 "No file representation of type " + type + ".");
}

void ScriptedItemProvider::loadDataRepresentation(const std::string& type,
                                                  std::function<void(Loaded<std::string>)> completion) {
  const Representation* r = find(Shape::data, type);
  deliver<std::string>(r, std::move(completion), [](const std::string& s) { return s; },
                       "No data representation of type " + type + ".");
}

std::shared_ptr<ScriptedItemProvider> ScriptedItemProvider::forPath(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
  std::vector<Representation> reps;
  reps.push_back({std::string(kUtiFileURL), Shape::url, fileURLForPath(absolute)});
  if (auto type = platform::TypeDatabase::system().identifierForFile(absolute)) {
    if (*type != "public.folder") reps.push_back({*type, Shape::file, absolute.string()});
  }
  return std::make_shared<ScriptedItemProvider>(std::move(reps), absolute.filename().string());
}

std::shared_ptr<ScriptedItemProvider> ScriptedItemProvider::forText(std::string text) {
  return std::make_shared<ScriptedItemProvider>(
      std::vector<Representation>{{std::string(kUtiPlainText), Shape::string, std::move(text)}});
}

std::shared_ptr<ScriptedItemProvider> ScriptedItemProvider::forURL(std::string url) {
  return std::make_shared<ScriptedItemProvider>(
      std::vector<Representation>{{std::string(kUtiWebURL), Shape::url, std::move(url)}});
}

std::shared_ptr<ScriptedItemProvider> ScriptedItemProvider::forData(std::string type, const std::filesystem::path& path,
                                                                    std::optional<std::string> suggestedName) {
  if (type.find('/') != std::string::npos) {
    if (auto id = platform::TypeDatabase::system().identifierForMimeType(type)) type = *id;
  }
  std::vector<Representation> reps;
  // Offered as a file only: staging streams it, where bytes in memory would hold all of it.
  if (checkRegularFile(path)) {
    reps.push_back({type, Shape::file, path.string()});
  } else {
    const std::string error = "The file “" + path.filename().string() + "” couldn’t be opened.";
    reps.push_back({type, Shape::file, std::nullopt, error});
  }
  return std::make_shared<ScriptedItemProvider>(std::move(reps), std::move(suggestedName));
}

std::string fileURLForPath(const std::filesystem::path& path) { return base::fileUrlFromPath(path.string()); }

std::optional<std::filesystem::path> pathForFileURL(std::string_view url) {
  auto parts = base::parseUrl(url);
  if (!parts || !parts->scheme || parts->scheme != "file" || parts->query || parts->fragment) return std::nullopt;
  if (parts->host && !parts->host->empty() && *parts->host != "localhost") return std::nullopt;
  if (parts->path.empty() || parts->path.front() != '/') return std::nullopt;
  return std::filesystem::path(base::percentDecode(parts->path));
}

void ExtensionContext::completeRequest() {
  ++completions_;
  if (onComplete_) onComplete_();
}

}  // namespace share
