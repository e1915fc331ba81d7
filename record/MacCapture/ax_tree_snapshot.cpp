#include "MacCapture/ax_tree_snapshot.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <unordered_set>

#include "base/utf.hpp"

namespace rr {

namespace {

const std::unordered_set<std::string>& listRoles() {
  static const std::unordered_set<std::string> s = {"AXTable", "AXOutline", "AXList", "AXGrid"};
  return s;
}
const std::unordered_set<std::string>& editableRoles() {
  static const std::unordered_set<std::string> s = {"AXTextField", "AXTextArea", "AXComboBox"};
  return s;
}
const std::unordered_set<std::string>& textContentRoles() {
  static const std::unordered_set<std::string> s = {"AXStaticText"};
  return s;
}
const std::unordered_set<std::string>& observationRootRoles() {
  static const std::unordered_set<std::string> s = {"AXWindow", "AXWebArea", "AXSheet", "AXDialog"};
  return s;
}

std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  it->setText(text);
  return it;
}

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}
std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// UTF-16 units [start, start+length) widened to whole composed character sequences.
std::string composedSlice(const icu::UnicodeString& text, int32_t start, int32_t length) {
  int32_t end = start + length;
  auto breaks = characterBreaks(text);
  if (breaks) {
    if (start > 0 && !breaks->isBoundary(start)) start = breaks->preceding(start);
    if (end < text.length() && !breaks->isBoundary(end)) end = breaks->following(end);
  }
  if (start < 0) start = 0;
  if (end > text.length() || end < 0) end = text.length();
  return utf8(text.tempSubStringBetween(start, end));
}

}  // namespace

std::string AXTreeRender::quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += "\\n";  // U+2028, U+2029
      i += 2;
    } else out += c;
  }
  out += '"';
  return out;
}

std::string AXTreeRender::prefixCharacters(std::string_view text, int count) {
  if (count <= 0) return {};
  icu::UnicodeString u = unicode(text);
  auto breaks = characterBreaks(u);
  if (!breaks) return std::string(text);
  int32_t pos = breaks->first();
  for (int i = 0; i < count; ++i) {
    int32_t next = breaks->next();
    if (next == icu::BreakIterator::DONE) return std::string(text);
    pos = next;
  }
  return utf8(u.tempSubStringBetween(0, pos));
}

std::string AXTreeRender::line(const AXAttributes& a, const std::string& role, bool isFocused, const AXRenderOptions& o) {
  auto title = a.text("AXTitle");
  auto description = a.text("AXDescription");
  std::optional<std::string> value = a.isSecureTextField() ? std::nullopt : a.label("AXValue");
  std::optional<std::string> name = title ? title : description;
  if (!name && textContentRoles().count(role)) name = value;

  std::vector<std::string> flags;
  if (isFocused) flags.push_back("focused");
  if (a.boolean("AXSelected") == true) flags.push_back("selected");
  if (a.boolean("AXExpanded") == true) flags.push_back("expanded");
  if (a.boolean("AXEnabled") == false) flags.push_back("disabled");

  std::optional<std::string> cutValue;
  if (value) {
    int limit = editableRoles().count(role) ? o.maxEditableTextLength : o.maxValueLength;
    icu::UnicodeString u = unicode(*value);
    if (u.length() <= limit) {
      cutValue = value;
    } else {
      auto visible = a.range("AXVisibleCharacterRange");
      if (visible && visible->location >= 0 && visible->length > 0 && visible->location < u.length()) {
        int64_t n = std::min<int64_t>({limit, u.length() - visible->location, visible->length});
        cutValue = composedSlice(u, static_cast<int32_t>(visible->location), static_cast<int32_t>(n));
        flags.push_back("value truncated to visible range");
      } else {
        cutValue = composedSlice(u, 0, limit);
        flags.push_back("value truncated");
      }
    }
  }

  std::vector<std::string> parts;
  std::string head = role;
  if (auto subrole = a.text("AXSubrole")) head += " (" + *subrole + ")";
  parts.push_back(head);
  if (auto id = a.text("AXIdentifier")) parts.push_back("#" + *id);
  if (name) parts.push_back(quote(prefixCharacters(*name, o.maxNameLength)));
  if (title && description && *description != *title)
    parts.push_back("desc=" + quote(prefixCharacters(*description, o.maxNameLength)));
  if (value && (!name || *value != *name)) parts.push_back("value=" + quote(*cutValue));
  if (auto placeholder = a.text("AXPlaceholderValue"); placeholder && (!name || *placeholder != *name))
    parts.push_back("placeholder=" + quote(prefixCharacters(*placeholder, o.maxNameLength)));
  if (!flags.empty()) {
    std::string f = "[";
    for (std::size_t i = 0; i < flags.size(); ++i) f += (i ? ", " : "") + flags[i];
    parts.push_back(f + "]");
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
  return out;
}

const std::vector<std::string>& AXTreeSnapshot::nodeAttributes() {
  static const std::vector<std::string> names = {"AXRole",     "AXSubrole", "AXIdentifier", "AXTitle",  "AXDescription",
                                                 "AXValue",    "AXWindow",  "AXPlaceholderValue", "AXChildren",
                                                 "AXDocument", "AXEnabled", "AXSelected",   "AXExpanded"};
  return names;
}

std::optional<int32_t> AXTreeSnapshot::frontmostPID() const {
  auto app = workspace_->frontmostApplication();
  if (!app) return std::nullopt;
  return app->pid;
}

AXTreeSnapshot::Visible AXTreeSnapshot::visibleChildren(const AXElement& node, const std::string& role,
                                                        const std::vector<AXElement>& children, const AXReading& reader,
                                                        const AXRenderOptions& o) {
  Visible v;
  if (role == "AXColumn") return v;
  std::size_t rows = o.maxListRows < 0 ? 0 : static_cast<std::size_t>(o.maxListRows);
  if (listRoles().count(role) && children.size() > rows) {
    AXElementSet selected;
    if (auto sel = reader.read(node, {"AXSelectedRows", "AXSelectedChildren"})) {
      auto list = sel->elements("AXSelectedRows");
      if (!list) list = sel->elements("AXSelectedChildren");
      if (list) selected.insert(list->begin(), list->end());
    }
    for (std::size_t i = 0; i < children.size(); ++i)
      if (i < rows || selected.count(children[i])) v.children.push_back(children[i]);
    v.leftOut = children.size() - v.children.size();
    v.noun = "rows";
    return v;
  }
  std::size_t cap = o.maxChildrenPerNode < 0 ? 0 : static_cast<std::size_t>(o.maxChildrenPerNode);
  if (children.size() <= cap) {
    v.children = children;
  } else {
    v.children.assign(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(cap));
    v.leftOut = children.size() - cap;
    v.noun = "children";
  }
  return v;
}

namespace {

struct Walk {
  int32_t pid;
  int maxDepth;
  std::size_t maxNodes;
  const AXRenderOptions& options;
  const AXReading& reader;
  const AXTreeSnapshot::AllowWebArea& allowWebArea;
  double deadline;
  std::optional<AXElement> focusedElement;
  const std::function<bool()>* abandoned = nullptr;
  bool wasAbandoned = false;

  std::vector<std::string> lines;
  std::vector<AXElement> roots;
  AXElementSet visited;
  std::vector<AXElement> order;  // visited, in the order read
  bool aborted = false;
  std::optional<AXAttributes> rootAttributes;
  std::optional<std::string> webAreaURL;
  bool containsWebArea = false;
  std::size_t webAreas = 0;
  std::size_t textBytes = 0;
  // What keeps a read from serving as the base of a focused block's read.
  bool limited = false, metTwice = false;
  const AXElementSet* outside = nullptr;  // a block's read: the elements read outside it
  bool metOutside = false;

  struct Block {
    std::size_t lineBegin, lineEnd, nodeBegin, nodeEnd, bytesBegin, bytesEnd, rootsBegin, rootsEnd, webAreasBegin,
        webAreasEnd;
    int depth;
    bool viaContainers;
  };
  std::optional<Block> focusedBlock;

  void render(const AXElement& element, int depth, bool viaContainers) {
    const bool focused = depth > 0 && !focusedBlock && focusedElement && *focusedElement == element;
    Block b{lines.size(), 0, order.size(), 0, textBytes, 0, roots.size(), 0, webAreas, 0, depth, viaContainers};
    renderNode(element, depth, viaContainers);
    if (focused && order.size() > b.nodeBegin && order[b.nodeBegin] == element) {
      b.lineEnd = lines.size();
      b.nodeEnd = order.size();
      b.bytesEnd = textBytes;
      b.rootsEnd = roots.size();
      b.webAreasEnd = webAreas;
      focusedBlock = b;
    }
  }

  void renderNode(const AXElement& element, int depth, bool viaContainers) {
    if (aborted) return;
    if (visited.size() >= maxNodes) {
      limited = true;
      return;
    }
    if (uptimeSeconds() >= deadline) {
      aborted = true;
      return;
    }
    if (abandoned && *abandoned && (*abandoned)()) {
      aborted = wasAbandoned = true;
      return;
    }
    if (outside && outside->count(element)) {
      aborted = metOutside = true;
      return;
    }
    if (!visited.insert(element).second) {
      metTwice = true;
      return;
    }
    order.push_back(element);
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::string childIndent = indent + "  ";
    std::optional<AXAttributes> attrs;
    if (reader.pid(element) == pid) attrs = reader.read(element, AXTreeSnapshot::nodeAttributes());
    std::optional<std::string> role = attrs ? attrs->text("AXRole") : std::nullopt;
    if (!role) {
      if (depth == 0) aborted = true;
      else lines.push_back(indent + "[unreadable]");
      return;
    }
    if (editableRoles().count(*role) && !attrs->isSecureTextField()) {
      if (auto value = attrs->label("AXValue");
          value && base::utf16Length(*value) > static_cast<std::size_t>(options.maxEditableTextLength)) {
        if (auto range = reader.read(element, {"AXVisibleCharacterRange"})) attrs = attrs->merging(*range);
      }
    }
    if (depth == 0) rootAttributes = attrs;
    if (*role == "AXWebArea") {
      containsWebArea = true;
      ++webAreas;
      auto read = reader.read(element, {"AXURL"});
      std::optional<std::string> address = read ? read->url("AXURL") : std::nullopt;
      if (!allowWebArea(address)) {
        lines.push_back(indent + "[excluded web area]");
        return;
      }
      if (viaContainers && !webAreaURL) webAreaURL = address;
    }
    if (roots.size() < AXTreeSnapshot::kMaxObservationRoots && observationRootRoles().count(*role)) roots.push_back(element);
    std::string line = AXTreeRender::line(*attrs, *role, focusedElement && *focusedElement == element, options);
    textBytes += line.size();
    if (textBytes > AXTreeSnapshot::kTextBudgetBytes) {
      aborted = true;
      return;
    }
    lines.push_back(indent + line);

    auto children = attrs->elements("AXChildren");
    if (!children) {
      auto error = attrs->error("AXChildren");
      if (error == -25205 || error == -25212) {
        children = std::vector<AXElement>{};
      } else {
        if (depth == 0) aborted = true;
        else lines.push_back(childIndent + "[unreadable children]");
        return;
      }
    }
    if (depth < maxDepth) {
      auto visible = AXTreeSnapshot::visibleChildren(element, *role, *children, reader, options);
      bool childVia = viaContainers && AXWebAreaPath::containerRoles().count(*role);
      for (auto& child : visible.children) {
        if (visited.size() >= maxNodes) {
          limited = true;
          lines.push_back(indent + "  [AX node limit]");
          break;
        }
        render(child, depth + 1, childVia);
        if (aborted) break;
      }
      if (visible.leftOut > 0 && !aborted)
        lines.push_back(childIndent + "[+" + std::to_string(visible.leftOut) + " more " + visible.noun + "]");
    } else if (!children->empty()) {
      lines.push_back(indent + "  [AX depth limit]");
    }
  }
};

bool sameDocument(const AXAttributes& a, const AXAttributes& b) { return a.text("AXDocument") == b.text("AXDocument"); }

}  // namespace

AXTreeSnapshot::Outcome AXTreeSnapshot::captureWindow(int32_t pid, int maxDepth, int maxNodes, const AXRenderOptions& options,
                                                      const AXReading& reader, const AllowWebArea& allowWebArea,
                                                      const std::function<bool()>& abandoned,
                                                      std::shared_ptr<const FocusedBlock>* keep) const {
  using Kind = Outcome::Kind;
  if (keep) keep->reset();
  if (maxDepth < 0 || maxNodes <= 0) return {Kind::noWindow, std::nullopt};
  auto window = reader.focused("AXFocusedWindow", pid);
  if (!window) return {Kind::noWindow, std::nullopt};
  Walk walk{pid, maxDepth, static_cast<std::size_t>(maxNodes), options, reader, allowWebArea,
            uptimeSeconds() + kTimeBudgetSeconds, reader.focused("AXFocusedUIElement", pid)};
  walk.abandoned = &abandoned;
  walk.render(*window, 0, true);
  if (walk.wasAbandoned) return {Kind::changedDuringRead, std::nullopt};

  auto again = reader.focused("AXFocusedWindow", pid);
  if (!again || !(*again == *window)) return {Kind::changedDuringRead, std::nullopt};
  if (walk.aborted || !walk.rootAttributes) return {Kind::unreadable, std::nullopt};
  auto fresh = reader.read(*window, nodeAttributes());
  if (!fresh) return {Kind::changedDuringRead, std::nullopt};
  if (!walk.rootAttributes->hasSameIdentity(*fresh) || !sameDocument(*walk.rootAttributes, *fresh))
    return {Kind::changedDuringRead, std::nullopt};

  AXWindowSnapshot s;
  s.pid = pid;
  if (auto app = workspace_->application(pid)) s.app = EventApp{app->bundleIdentifier, app->localizedName};
  if (keep && walk.focusedBlock && !walk.limited && !walk.metTwice) {
    const auto& b = *walk.focusedBlock;
    if (b.rootsBegin == b.rootsEnd && b.webAreasBegin == b.webAreasEnd) {
      auto kept = std::make_shared<FocusedBlock>();
      kept->lines = walk.lines;
      kept->window = *window;
      kept->focused = *walk.focusedElement;
      kept->lineBegin = b.lineBegin;
      kept->lineEnd = b.lineEnd;
      kept->depth = b.depth;
      kept->viaContainers = b.viaContainers;
      kept->nodesOutside = walk.order.size() - (b.nodeEnd - b.nodeBegin);
      kept->bytesOutside = walk.textBytes - (b.bytesEnd - b.bytesBegin);
      auto outside = std::make_shared<AXElementSet>();
      for (std::size_t i = 0; i < walk.order.size(); ++i)
        if (i < b.nodeBegin || i >= b.nodeEnd) outside->insert(walk.order[i]);
      kept->outside = std::move(outside);
      kept->rootAttributes = *walk.rootAttributes;
      kept->webAreaURL = walk.webAreaURL;
      kept->observationRoots = walk.roots;
      kept->containsWebArea = walk.containsWebArea;
      kept->app = s.app;
      *keep = std::move(kept);
    }
  }

  auto url = fresh->text("AXDocument");
  s.window = EventWindow{fresh->text("AXTitle"), url ? url : walk.webAreaURL};
  s.lines = std::move(walk.lines);
  s.windowElement = *window;
  s.observationRoots = std::move(walk.roots);
  s.containsWebArea = walk.containsWebArea;
  return {Kind::captured, std::move(s)};
}

std::optional<AXTreeSnapshot::Outcome> AXTreeSnapshot::captureFocusedChange(
    int32_t pid, int maxDepth, int maxNodes, const AXRenderOptions& options, const AXReading& reader,
    const AllowWebArea& allowWebArea, const FocusedBlock& previous, const std::function<bool()>& abandoned,
    std::shared_ptr<const FocusedBlock>* keep) const {
  using Kind = Outcome::Kind;
  if (keep) keep->reset();
  if (maxDepth < 0 || maxNodes <= 0 || previous.nodesOutside >= static_cast<std::size_t>(maxNodes)) return std::nullopt;
  auto window = reader.focused("AXFocusedWindow", pid);
  if (!window || !(*window == previous.window)) return std::nullopt;
  auto focused = reader.focused("AXFocusedUIElement", pid);
  if (!focused || !(*focused == previous.focused)) return std::nullopt;

  Walk walk{pid, maxDepth, static_cast<std::size_t>(maxNodes) - previous.nodesOutside, options, reader, allowWebArea,
            uptimeSeconds() + kTimeBudgetSeconds, focused};
  walk.abandoned = &abandoned;
  walk.outside = previous.outside.get();
  walk.textBytes = previous.bytesOutside;  // the budget is the whole tree's
  walk.render(*focused, previous.depth, previous.viaContainers);
  if (walk.wasAbandoned) return Outcome{Kind::changedDuringRead, std::nullopt};
  // A full read would have met the limit (the node count the block may use is used up),
  // or reads the block differently from a read of it alone.
  if (walk.aborted || walk.limited || walk.metTwice || !walk.focusedBlock || walk.order.size() >= walk.maxNodes ||
      !walk.roots.empty() || walk.webAreas > 0)
    return std::nullopt;

  auto again = reader.focused("AXFocusedWindow", pid);
  if (!again || !(*again == *window)) return Outcome{Kind::changedDuringRead, std::nullopt};
  auto fresh = reader.read(*window, nodeAttributes());
  if (!fresh) return Outcome{Kind::changedDuringRead, std::nullopt};
  auto role = fresh->text("AXRole");
  if (!role || previous.lines.empty() || !previous.rootAttributes.hasSameIdentity(*fresh) ||
      !sameDocument(previous.rootAttributes, *fresh) ||
      AXTreeRender::line(*fresh, *role, false, options) != previous.lines.front())
    return std::nullopt;

  std::vector<std::string> lines;
  lines.reserve(previous.lines.size() - (previous.lineEnd - previous.lineBegin) + walk.lines.size());
  lines.insert(lines.end(), previous.lines.begin(), previous.lines.begin() + static_cast<std::ptrdiff_t>(previous.lineBegin));
  lines.insert(lines.end(), walk.lines.begin(), walk.lines.end());
  lines.insert(lines.end(), previous.lines.begin() + static_cast<std::ptrdiff_t>(previous.lineEnd), previous.lines.end());

  if (keep) {
    auto kept = std::make_shared<FocusedBlock>(previous);
    kept->lines = lines;
    kept->lineEnd = previous.lineBegin + walk.lines.size();
    kept->rootAttributes = *fresh;
    *keep = std::move(kept);
  }
  AXWindowSnapshot s;
  s.pid = pid;
  s.app = previous.app;
  auto url = fresh->text("AXDocument");
  s.window = EventWindow{fresh->text("AXTitle"), url ? url : previous.webAreaURL};
  s.lines = std::move(lines);
  s.windowElement = *window;
  s.observationRoots = previous.observationRoots;
  s.containsWebArea = previous.containsWebArea;
  return Outcome{Kind::captured, std::move(s)};
}

std::optional<AXWindowSnapshot> AXTreeSnapshot::renderWindow(int32_t pid, int maxDepth, int maxNodes,
                                                             const AXRenderOptions& options, const AXReading& reader,
                                                             const AllowWebArea& allowWebArea) const {
  auto outcome = captureWindow(pid, maxDepth, maxNodes, options, reader, allowWebArea);
  return outcome.kind == Outcome::Kind::captured ? outcome.snapshot : std::nullopt;
}

std::optional<AXWindowSnapshot> AXTreeSnapshot::renderFrontmostWindow(int maxDepth, const AXReading& systemReader) const {
  auto pid = frontmostPID();
  if (!pid) return std::nullopt;
  return renderWindow(*pid, maxDepth, 5000, AXRenderOptions{}, systemReader, [](const std::optional<std::string>&) { return true; });
}

}  // namespace rr
