#include "platform/desktop/app_identity.hpp"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace platform::desktop {
namespace fs = std::filesystem;

namespace {

std::string baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::string> splitColons(const char* value, const char* fallback) {
  std::string s = value && *value ? value : fallback;
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ':');)
    if (!item.empty() && item[0] == '/') out.push_back(item);
  return out;
}

fs::path homeOr(const char* variable, const char* underHome) {
  if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / underHome;
  return {};
}

// The words of an Exec line, with its quoting undone.
std::vector<std::string> execWords(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
      else if (c == '"') quoted = false;
      else word += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ' || c == '\t') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The word of an Exec line that names the program, "env" and its settings passed over.
std::optional<std::string> commandOf(std::string_view exec) {
  auto words = execWords(exec);
  std::size_t i = 0;
  if (i < words.size() && baseName(words[i]) == "env") {
    ++i;
    while (i < words.size() && (words[i].find('=') != std::string::npos || words[i].rfind("-", 0) == 0)) ++i;
  }
  if (i >= words.size() || words[i].empty()) return std::nullopt;
  return words[i];
}

std::optional<std::string> programOf(std::string_view exec) {
  auto command = commandOf(exec);
  if (!command) return std::nullopt;
  return baseName(*command);
}

bool executableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A program named by its path, or found on $PATH as the entry's launcher would.
bool findable(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return program[0] == '/' && executableFile(program);
  const char* path = std::getenv("PATH");
  std::stringstream in(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(in, dir, ':');)
    if (!dir.empty() && dir[0] == '/' && executableFile(dir + "/" + program)) return true;
  return false;
}

std::string unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char n = v[++i];
      out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

struct Parsed {
  DesktopEntry entry;
  bool hidden = false;
  bool application = false;
};

std::optional<Parsed> parseEntry(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  Parsed p;
  p.entry.path = file.string();
  bool inEntry = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string raw = line.substr(eq + 1);
    raw.erase(0, std::min(raw.size(), raw.find_first_not_of(' ')));
    const std::string value = unescape(raw);
    if (key == "Type") p.application = value == "Application";
    else if (key == "Name") p.entry.name = value;
    else if (key == "StartupWMClass" && !value.empty()) p.entry.startupWMClass = value;
    else if (key == "Exec") {
      p.entry.program = programOf(value);
      p.entry.command = commandOf(value);
    } else if (key == "TryExec" && !value.empty()) p.entry.tryExec = value;
    else if (key == "Hidden") p.hidden = value == "true";
    else if (key == "Terminal") p.entry.terminal = value == "true";
  }
  return p;
}

// Every folder that was read, with the time it last changed: an added, removed or
// renamed entry changes its folder's time.
using Stamps = std::vector<std::pair<std::string, int64_t>>;

int64_t changeTime(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void scan(const fs::path& root, const fs::path& folder, std::set<std::string>& seen, std::vector<DesktopEntry>& out,
          Stamps* stamps, int depth) {
  if (stamps) stamps->emplace_back(folder.string(), changeTime(folder));
  std::error_code ec;
  std::vector<fs::directory_entry> items;
  for (const auto& item : fs::directory_iterator(folder, ec)) items.push_back(item);
  // One order whatever the file system lists first.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& item : items) {
    if (item.is_directory(ec)) {
      if (depth < 4) scan(root, item.path(), seen, out, stamps, depth + 1);
      continue;
    }
    if (item.path().extension() != ".desktop") continue;
    std::string id = item.path().lexically_relative(root).string();
    id.resize(id.size() - std::string_view(".desktop").size());
    std::replace(id.begin(), id.end(), '/', '-');
    if (!seen.insert(id).second) continue;
    auto parsed = parseEntry(item.path());
    if (!parsed || parsed->hidden || !parsed->application) continue;
    parsed->entry.id = id;
    out.push_back(std::move(parsed->entry));
  }
}

std::vector<DesktopEntry> scanAll(const std::vector<fs::path>& folders, Stamps* stamps) {
  std::set<std::string> seen;
  std::vector<DesktopEntry> out;
  for (const auto& f : folders) scan(f, f, seen, out, stamps, 0);
  return out;
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::optional<DesktopEntry> readDesktopEntry(const fs::path& file) {
  std::error_code ec;
  if (file.extension() != ".desktop" || !fs::is_regular_file(file, ec)) return std::nullopt;
  auto parsed = parseEntry(file);
  if (!parsed || parsed->hidden || !parsed->application) return std::nullopt;
  parsed->entry.id = file.stem().string();
  return std::move(parsed->entry);
}

bool programFound(const DesktopEntry& entry) {
  if (entry.tryExec && !findable(*entry.tryExec)) return false;
  return entry.command && findable(*entry.command);
}

DesktopEntryIndex::DesktopEntryIndex(std::vector<fs::path> folders) : entries_(scanAll(folders, nullptr)) {}

std::vector<fs::path> DesktopEntryIndex::systemFolders() {
  std::vector<fs::path> out;
  if (auto home = homeOr("XDG_DATA_HOME", ".local/share"); !home.empty()) out.push_back(home / "applications");
  for (const auto& d : splitColons(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
    out.push_back(fs::path(d) / "applications");
  if (auto home = homeOr("XDG_CONFIG_HOME", ".config"); !home.empty()) out.push_back(home / "autostart");
  for (const auto& d : splitColons(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")) out.push_back(fs::path(d) / "autostart");
  return out;
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryIndex::system() {
  static std::mutex lock;
  static std::vector<fs::path> folders;
  static Stamps stamps;
  static std::shared_ptr<const DesktopEntryIndex> index;
  std::lock_guard<std::mutex> g(lock);
  auto now = systemFolders();
  bool fresh = index && now == folders;
  for (std::size_t i = 0; fresh && i < stamps.size(); ++i) fresh = changeTime(stamps[i].first) == stamps[i].second;
  if (fresh) return index;
  Stamps read;
  auto built = std::shared_ptr<DesktopEntryIndex>(new DesktopEntryIndex({}));
  built->entries_ = scanAll(now, &read);
  folders = std::move(now);
  stamps = std::move(read);
  index = std::move(built);
  return index;
}

const DesktopEntry* DesktopEntryIndex::byId(std::string_view id) const {
  for (const auto& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

const DesktopEntry* DesktopEntryIndex::byWindowClass(std::string_view windowClass) const {
  if (windowClass.empty()) return nullptr;
  for (const auto& e : entries_)
    if (e.startupWMClass == windowClass) return &e;
  for (const auto& e : entries_)
    if (e.id.size() == windowClass.size() && ::strncasecmp(e.id.data(), windowClass.data(), windowClass.size()) == 0)
      return &e;
  return nullptr;
}

const DesktopEntry* DesktopEntryIndex::byProgram(std::string_view program) const {
  if (program.empty()) return nullptr;
  for (const auto& e : entries_)
    if (!e.terminal && e.program == program) return &e;
  return nullptr;
}

std::optional<int64_t> ProcessFiles::startTimeMs(int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  auto stat = readFile(root / std::to_string(pid) / "stat");
  auto all = readFile(root / "stat");
  if (!stat || !all) return std::nullopt;
  // The command name may hold spaces and parentheses: fields are counted after the last ')'.
  auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  // Field 22 is the start time; the first after ')' is field 3.
  for (int n = 3; n <= 22; ++n)
    if (!(fields >> field)) return std::nullopt;
  auto at = all->find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const long long boot = std::strtoll(all->c_str() + at + 7, &end, 10);
  const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
  if (*end || boot <= 0) return std::nullopt;
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (hz <= 0) return std::nullopt;
  return int64_t(boot) * 1000 + int64_t(ticks * 1000 / static_cast<unsigned long long>(hz));
}

std::optional<std::string> ProcessFiles::sandboxApplicationId(int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  const fs::path dir = root / std::to_string(pid);
  // Flatpak names the application in the sandbox's own root.
  if (auto info = readFile(dir / "root" / ".flatpak-info")) {
    std::istringstream in(*info);
    bool application = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == '[') application = line == "[Application]";
      else if (application && line.rfind("name=", 0) == 0 && line.size() > 5) return line.substr(5);
    }
  }
  // Both also name it in the process's control group: "app-flatpak-<id>-<n>.scope",
  // "snap.<snap>.<app>[.<uuid>].scope" (whose entry is "<snap>_<app>").
  auto groups = readFile(dir / "cgroup");
  if (!groups) return std::nullopt;
  std::istringstream in(*groups);
  for (std::string line; std::getline(in, line);) {
    std::stringstream parts(line.substr(line.rfind(':') == std::string::npos ? 0 : line.rfind(':') + 1));
    for (std::string unit; std::getline(parts, unit, '/');) {
      if (unit.rfind("app-flatpak-", 0) == 0) {
        std::string rest = unit.substr(12);
        auto dash = rest.rfind('-');
        if (dash != std::string::npos && dash > 0) return rest.substr(0, dash);
      }
      if (unit.rfind("snap.", 0) == 0) {
        std::vector<std::string> names;
        std::stringstream dotted(unit.substr(5));
        for (std::string n; std::getline(dotted, n, '.');) names.push_back(n);
        if (names.size() >= 3 && !names[0].empty() && !names[1].empty()) return names[0] + "_" + names[1];
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> ProcessFiles::programNames(int32_t pid) const {
  std::vector<std::string> out;
  if (pid <= 0) return out;
  const fs::path dir = root / std::to_string(pid);
  if (auto cmdline = readFile(dir / "cmdline"); cmdline && !cmdline->empty()) {
    std::string first = cmdline->substr(0, cmdline->find('\0'));
    // A program that rewrote its title keeps it as one string with its arguments.
    if (std::count(cmdline->begin(), cmdline->end(), '\0') <= 1) first = first.substr(0, first.find(' '));
    if (!first.empty()) out.push_back(baseName(first));
  }
  if (auto exe = executable(pid)) {
    std::string name = baseName(*exe);
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

std::optional<std::string> ProcessFiles::executable(int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  std::error_code ec;
  std::string exe = fs::read_symlink(root / std::to_string(pid) / "exe", ec).string();
  if (ec || exe.empty()) return std::nullopt;
  // A program replaced on disk while running is shown as "<path> (deleted)".
  if (exe.size() > 10 && exe.compare(exe.size() - 10, 10, " (deleted)") == 0) exe.resize(exe.size() - 10);
  return exe;
}

ApplicationIdentity identifyApplication(const ApplicationClues& clues, const DesktopEntryIndex& index,
                                        const ProcessFiles& processes) {
  ApplicationIdentity out;
  out.launchDateMs = processes.startTimeMs(clues.pid);
  auto take = [&](const DesktopEntry* e) {
    if (!e) return false;
    out.bundleIdentifier = e->id;
    out.bundlePath = e->path;
    out.name = e->name;
    return true;
  };
  // A sandbox names the application's entry by construction, installed or not.
  if (auto sandbox = processes.sandboxApplicationId(clues.pid)) {
    if (!take(index.byId(*sandbox))) out.bundleIdentifier = *sandbox;
    return out;
  }
  // A toolkit's id is often not the entry's ("org.xfce.Thunar" is started by
  // "thunar.desktop"): it counts only when an installed entry carries it.
  if (clues.applicationId && !clues.applicationId->empty()) {
    std::string id = *clues.applicationId;
    if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0) id.resize(id.size() - 8);
    if (take(index.byId(id))) return out;
  }
  if (clues.windowClass && take(index.byWindowClass(*clues.windowClass))) return out;
  if (clues.windowInstance && take(index.byWindowClass(*clues.windowInstance))) return out;
  for (const auto& program : processes.programNames(clues.pid))
    if (take(index.byProgram(program))) return out;
  return out;
}

ApplicationIdentity identifyApplication(const ApplicationClues& clues) {
  return identifyApplication(clues, *DesktopEntryIndex::system(), ProcessFiles{});
}

}  // namespace platform::desktop
