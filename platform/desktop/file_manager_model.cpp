#include "platform/desktop/file_manager_model.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace platform::desktop {
namespace {

using json = nlohmann::json;

std::vector<PasteboardItem> readItems(const json& list) {
  std::vector<PasteboardItem> out;
  for (const auto& item : list) {
    PasteboardItem p;
    for (const auto& pair : item) p.pairs.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

base::Result<std::unique_ptr<FileManagerModel>> FileManagerModel::load(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return base::fail("file manager model: not a JSON object");
  auto m = std::make_unique<FileManagerModel>();
  try {
    if (auto f = doc.find("frontmost"); f != doc.end() && f->is_object()) {
      FrontmostApplication app;
      app.pid = f->value("pid", 0);
      if (auto b = f->find("bundleIdentifier"); b != f->end() && b->is_string()) app.bundleIdentifier = b->get<std::string>();
      m->frontmost_ = app;
    }
    std::map<std::string, FmElement> ids;
    if (auto es = doc.find("elements"); es != doc.end()) {
      for (auto it = es->begin(); it != es->end(); ++it) {
        ids[it.key()] = static_cast<FmElement>(m->elements_.size());
        m->elements_.push_back(Element{it.key(), {}, {}, 0});
      }
      for (auto it = es->begin(); it != es->end(); ++it) {
        Element& e = m->elements_[ids[it.key()]];
        for (auto a = it->begin(); a != it->end(); ++a) {
          const json& v = a.value();
          if (a.key() == "press") {
            Press p;
            if (v.is_string()) {
              p.fails = true;
            } else {
              p.items = readItems(v.value("items", json::array()));
              p.delayMs = v.value("delayMs", 0);
            }
            e.press = std::move(p);
            continue;
          }
          FmAttribute attr;
          using K = FmAttribute::Kind;
          if (v.is_null()) {
            attr.kind = K::none;
          } else if (v.is_string()) {
            attr.kind = K::string;
            attr.text = v.get<std::string>();
          } else if (v.is_boolean()) {
            attr.kind = K::boolean;
            attr.flag = v.get<bool>();
          } else if (v.is_number()) {
            attr.kind = K::number;
            attr.number = v.get<int64_t>();
          } else if (v.contains("url")) {
            attr.kind = K::url;
            attr.hasAbsolute = v["url"].is_string();
            if (attr.hasAbsolute) attr.text = v["url"].get<std::string>();
          } else if (v.contains("elements")) {
            attr.kind = K::elements;
            for (const auto& id : v["elements"]) {
              auto found = ids.find(id.get<std::string>());
              if (found == ids.end()) return base::fail("file manager model: unknown element " + id.dump());
              attr.elements.push_back(found->second);
            }
          } else if (v.contains("error")) {
            attr.kind = K::failure;
          } else {
            attr.kind = K::other;
          }
          e.attrs[a.key()] = std::move(attr);
        }
      }
    }
    if (auto as = doc.find("apps"); as != doc.end()) {
      for (auto it = as->begin(); it != as->end(); ++it) {
        auto found = ids.find(it.value().get<std::string>());
        if (found == ids.end()) return base::fail("file manager model: unknown element " + it.value().dump());
        m->apps_[std::stoi(it.key())] = found->second;
      }
    }
    if (auto pb = doc.find("pasteboard"); pb != doc.end()) {
      m->changeCount_ = pb->value("changeCount", 0);
      m->board_ = readItems(pb->value("items", json::array()));
      if (auto u = pb->find("unreadable"); u != pb->end()) m->unreadable_ = u->get<std::string>();
    }
    for (const auto& p : doc.value("existingPaths", json::array())) m->existing_.insert(p.get<std::string>());
  } catch (const std::exception& e) {
    return base::fail(std::string("file manager model: ") + e.what());
  }
  return m;
}

base::Result<std::unique_ptr<FileManagerModel>> FileManagerModel::loadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail("file manager model: cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return load(ss.str());
}

FileManagerModel::~FileManagerModel() { settle(); }

void FileManagerModel::settle() {
  std::vector<std::thread> copies;
  {
    std::lock_guard lock(mu_);
    copies.swap(copies_);
  }
  for (auto& t : copies) t.join();
}

std::vector<PasteboardItem> FileManagerModel::contents() {
  std::lock_guard lock(mu_);
  return board_;
}

int FileManagerModel::pressCount(std::string_view id) {
  std::lock_guard lock(mu_);
  for (const auto& e : elements_)
    if (e.id == id) return e.presses;
  return 0;
}

void FileManagerModel::onItemsRead(std::function<void(int)> hook) {
  std::lock_guard lock(mu_);
  itemsHook_ = std::move(hook);
}

std::optional<FrontmostApplication> FileManagerModel::frontmostApplication() {
  std::lock_guard lock(mu_);
  return frontmost_;
}

std::optional<FmElement> FileManagerModel::applicationElement(int32_t pid) {
  std::lock_guard lock(mu_);
  auto it = apps_.find(pid);
  if (it == apps_.end()) return std::nullopt;
  return it->second;
}

FmAttribute FileManagerModel::copyAttribute(FmElement element, std::string_view name) {
  std::lock_guard lock(mu_);
  if (element < 0 || static_cast<std::size_t>(element) >= elements_.size()) return {};
  const auto& attrs = elements_[element].attrs;
  auto it = attrs.find(name);
  if (it == attrs.end()) return FmAttribute{FmAttribute::Kind::none, {}, false, 0, false, {}};
  return it->second;
}

bool FileManagerModel::performAction(FmElement element, std::string_view action) {
  std::lock_guard lock(mu_);
  if (action != "AXPress" || element < 0 || static_cast<std::size_t>(element) >= elements_.size()) return false;
  Element& e = elements_[element];
  if (!e.press || e.press->fails) return false;
  ++e.presses;
  // The application performs the Copy on its own thread, some time after the press,
  // clearing and writing in one step as an owner change does on X: a reader never sees
  // the clipboard cleared but not yet written.
  copies_.emplace_back([this, items = e.press->items, delay = e.press->delayMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard lock(mu_);
    board_ = items;
    changeCount_ += 2;
  });
  return true;
}

bool FileManagerModel::pathExists(const std::string& path) {
  std::lock_guard lock(mu_);
  return existing_.count(path) != 0;
}

int64_t FileManagerModel::changeCount() {
  std::lock_guard lock(mu_);
  return changeCount_;
}

std::optional<std::vector<PasteboardItem>> FileManagerModel::items() {
  std::function<void(int)> hook;
  std::vector<PasteboardItem> out;
  int reads = 0;
  {
    std::lock_guard lock(mu_);
    out = board_;
    reads = ++itemsReads_;
    hook = itemsHook_;
  }
  if (hook) hook(reads);
  return out;
}

namespace {
struct UnreadableSnapshot final : PasteboardSnapshot {
  std::string reason;
  bool empty() const override { return false; }
  std::optional<std::string> incomplete() const override { return reason; }
};
}  // namespace

std::unique_ptr<PasteboardSnapshot> FileManagerModel::snapshot(std::chrono::steady_clock::time_point deadline) {
  std::optional<std::string> reason;
  {
    std::lock_guard lock(mu_);
    reason = unreadable_;
  }
  if (!reason) return Pasteboard::snapshot(deadline);
  auto s = std::make_unique<UnreadableSnapshot>();
  s->reason = *reason;
  return s;
}

void FileManagerModel::clearContents() {
  std::lock_guard lock(mu_);
  board_.clear();
  ++changeCount_;
}

void FileManagerModel::writeObjects(const std::vector<PasteboardItem>& items) {
  std::lock_guard lock(mu_);
  board_.insert(board_.end(), items.begin(), items.end());
  ++changeCount_;
}

}  // namespace platform::desktop
