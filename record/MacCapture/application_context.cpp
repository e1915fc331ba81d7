#include "MacCapture/application_context.hpp"

#include <dirent.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/desktop/property_list.hpp"

namespace rr {

namespace {
const std::vector<std::string>& windowContextAttributes() {
  static const std::vector<std::string> names = {"AXRole", "AXSubrole", "AXIdentifier", "AXTitle", "AXDescription", "AXDocument"};
  return names;
}
}  // namespace

SystemApplicationContextResolver::SystemApplicationContextResolver(AXReaderRef r, AXApplicationWindows::WindowOwner owner,
                                                                   std::shared_ptr<platform::desktop::Workspace> workspace)
    : reader(std::move(r)), windowOwner(std::move(owner)), workspace_(std::move(workspace)) {}

std::optional<EventApp> SystemApplicationContextResolver::application(int32_t pid) const {
  auto app = workspace_->application(pid);
  if (!app) return std::nullopt;
  return EventApp{app->bundleIdentifier, app->localizedName};
}

std::optional<EventWindow> SystemApplicationContextResolver::window(int32_t pid) const { return window(pid, std::nullopt); }

std::optional<EventWindow> SystemApplicationContextResolver::window(int32_t pid, std::optional<uint32_t> windowID) const {
  std::optional<AXElement> element;
  std::optional<AXApplicationWindows::Match> match;
  if (!windowID) {
    element = reader->focused("AXFocusedWindow", pid);
  } else {
    match = AXApplicationWindows::resolveExactWindow(pid, *windowID, *reader, windowOwner);
    if (match) element = match->element;
  }
  if (!element || reader->pid(*element) != pid) return std::nullopt;
  auto first = reader->read(*element, windowContextAttributes());
  if (!first || !first->text("AXRole")) return std::nullopt;
  auto url = first->text("AXDocument");
  if (!url) url = reader->webAreaURL(*element, 10, 60);
  auto second = reader->read(*element, windowContextAttributes());
  if (!second || !first->hasSameIdentity(*second)) return std::nullopt;
  if (first->text("AXDocument") != second->text("AXDocument")) return std::nullopt;
  if (reader->pid(*element) != pid) return std::nullopt;
  if (!windowID) {
    auto again = reader->focused("AXFocusedWindow", pid);
    if (!again || !(*again == *element)) return std::nullopt;
  } else if (!AXApplicationWindows::isCurrent(*match, pid, *windowID, *reader, windowOwner)) {
    return std::nullopt;
  }
  return EventWindow{second->text("AXTitle"), url};
}

std::optional<EventApp> StaticApplicationContextResolver::application(int32_t pid) const {
  auto it = apps.find(pid);
  if (it == apps.end()) return std::nullopt;
  return it->second;
}

std::optional<EventWindow> StaticApplicationContextResolver::window(int32_t pid) const {
  auto it = windows.find(pid);
  if (it == windows.end()) return std::nullopt;
  return it->second;
}

// AppFrameworks ---------------------------------------------------------------------------

std::optional<std::vector<std::string>> AppFrameworks::listDirectory(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> AppFrameworks::readBundleIdentifier(const std::string& plistPath) {
  auto plist = platform::desktop::readPropertyListFile(plistPath);
  if (!plist) return std::nullopt;
  auto* dict = plist->get<platform::desktop::PlistDict>();
  if (!dict) return std::nullopt;
  auto it = dict->find("CFBundleIdentifier");
  if (it == dict->end()) return std::nullopt;
  if (auto* s = it->second.get<std::string>()) return *s;
  return std::nullopt;
}

namespace {

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Case-insensitive containment under the user's locale rules (full case folding).
bool containsIgnoringCase(const std::string& text, std::string_view needle) {
  icu::UnicodeString t = icu::UnicodeString::fromUTF8(text);
  icu::UnicodeString n = icu::UnicodeString::fromUTF8(icu::StringPiece(needle.data(), static_cast<int32_t>(needle.size())));
  t.foldCase();
  n.foldCase();
  return t.indexOf(n) >= 0;
}

std::string asciiLower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

AppFrameworks AppFrameworks::inspectProgramFolder(const std::string& folder, DirectoryEntries directoryEntries) {
  if (!directoryEntries) directoryEntries = &AppFrameworks::listDirectory;
  AppFrameworks out;
  if (auto resources = directoryEntries(folder + "/resources"))
    out.isElectron = std::any_of(resources->begin(), resources->end(), [](const std::string& n) { return endsWith(n, ".asar"); });
  if (auto files = directoryEntries(folder)) out.hasCEF = std::find(files->begin(), files->end(), "libcef.so") != files->end();
  return out;
}

AppFrameworks AppFrameworks::inspect(const std::string& bundlePath, DirectoryEntries directoryEntries,
                                     BundleIdentifier bundleIdentifier) {
  if (!directoryEntries) directoryEntries = &AppFrameworks::listDirectory;
  if (!bundleIdentifier) bundleIdentifier = &AppFrameworks::readBundleIdentifier;
  AppFrameworks out;
  if (auto resources = directoryEntries(bundlePath + "/Contents/Resources"))
    out.isElectron = std::any_of(resources->begin(), resources->end(), [](const std::string& n) { return endsWith(n, ".asar"); });
  auto frameworks = directoryEntries(bundlePath + "/Contents/Frameworks");
  if (!frameworks) return out;
  auto has = [&](const char* name) { return std::find(frameworks->begin(), frameworks->end(), name) != frameworks->end(); };
  out.hasCEF = has("Chromium Embedded Framework.framework");
  if (!out.isElectron) out.isElectron = has("Electron Framework.framework");
  if (out.isElectron && out.hasCEF) return out;
  static const char* kPlistPaths[] = {"Contents/Info.plist", "Resources/Info.plist", "Versions/Current/Resources/Info.plist"};
  for (auto& name : *frameworks) {
    if (!endsWith(name, ".framework")) continue;
    for (const char* path : kPlistPaths) {
      auto identifier = bundleIdentifier(bundlePath + "/Contents/Frameworks/" + name + "/" + path);
      if (!identifier) continue;
      if (asciiLower(*identifier).rfind("org.cef", 0) == 0) out.hasCEF = true;
      if (containsIgnoringCase(*identifier, "electron")) out.isElectron = true;
      if (out.isElectron && out.hasCEF) return out;
    }
  }
  return out;
}

}  // namespace rr
