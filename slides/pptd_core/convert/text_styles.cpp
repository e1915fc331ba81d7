#include "pptd_core/convert/text_styles.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace pptd::convert {
namespace {

constexpr std::array<std::string_view, 10> kTextStyleKeys = {
    "color", "fontSize", "fontFamily", "bold", "italic", "backgroundColor",
    "lineHeight", "lineHeightPx", "letterSpacing", "marginTop"};

bool write_json(const YamlValue& v, std::string& out) {
  const YamlValue& u = v.untagged();
  switch (u.kind()) {
    case YamlValue::Kind::Null: out += "null"; return true;
    case YamlValue::Kind::Bool: out += u.as_bool() ? "true" : "false"; return true;
    case YamlValue::Kind::Number: {
      const YamlNumber& n = u.as_number();
      char buf[64];
      if (n.rep == YamlNumber::Rep::Unsigned) {
        out.append(buf, std::to_chars(buf, buf + sizeof buf, n.u).ptr);
      } else if (n.rep == YamlNumber::Rep::Signed) {
        out.append(buf, std::to_chars(buf, buf + sizeof buf, n.i).ptr);
      } else {
        if (!std::isfinite(n.f)) return false;
        std::string t(buf, std::to_chars(buf, buf + sizeof buf, n.f).ptr);
        if (t.find_first_of(".e") == std::string::npos) t += ".0";
        out += t;
      }
      return true;
    }
    case YamlValue::Kind::String: {
      out += '"';
      for (unsigned char c : u.as_string()) {
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) {
          char e[8];
          std::snprintf(e, sizeof e, "\\u%04x", c);
          out += e;
        } else out += static_cast<char>(c);
      }
      out += '"';
      return true;
    }
    case YamlValue::Kind::Sequence: {
      out += '[';
      bool first = true;
      for (const YamlValue& item : u.items()) {
        if (!first) out += ',';
        first = false;
        if (!write_json(item, out)) return false;
      }
      out += ']';
      return true;
    }
    case YamlValue::Kind::Mapping: {
      out += '{';
      bool first = true;
      for (const YamlPair& p : u.pairs()) {
        if (!p.key.untagged().is_string()) return false;
        if (!first) out += ',';
        first = false;
        if (!write_json(p.key, out)) return false;
        out += ':';
        if (!write_json(p.value, out)) return false;
      }
      out += '}';
      return true;
    }
    case YamlValue::Kind::Tagged: return false;
  }
  return false;
}

// Calls `take(content, style, signature)` for every text element whose own keys
// could become a shared style, in document order.
template <typename Take>
void for_each_candidate(std::vector<YamlValue>& page, Take&& take) {
  for (YamlValue& element : page) {
    YamlValue& e = element.untagged();
    if (!e.is_mapping()) continue;
    const YamlValue* type = e.find("elementType");
    if (!type || !type->is_string() || type->as_string() != "text") continue;
    YamlValue* content = e.find("content");
    if (!content) continue;
    YamlValue& c = content->untagged();
    if (!c.is_mapping() || c.find("style")) continue;
    YamlValue style = YamlValue::mapping();
    for (std::string_view key : kTextStyleKeys)
      if (const YamlValue* v = c.find(key)) style.set(key, *v);
    if (style.pairs().empty()) continue;
    std::string sig = style_signature(style);
    // A style that cannot be written out (a non-finite number) cannot be
    // told apart from another such style, so it is never shared.
    if (sig.empty()) continue;
    take(c, std::move(style), std::move(sig));
  }
}

}  // namespace

std::string style_signature(const YamlValue& value) {
  std::string out;
  if (!write_json(value, out)) return {};
  return out;
}

void TextStyles::observe(const std::vector<YamlValue>& page) {
  // Only looked at: the page is not changed.
  for_each_candidate(const_cast<std::vector<YamlValue>&>(page), [&](YamlValue&, YamlValue style, std::string sig) {
    auto [it, fresh] = groups_.try_emplace(std::move(sig));
    if (fresh) {
      it->second.first = seen_;
      it->second.style = std::move(style);
    }
    ++it->second.count;
    ++seen_;
  });
}

std::vector<std::pair<std::string, YamlValue>> TextStyles::finish() {
  // Kept groups in order of first use.
  std::map<std::size_t, const std::pair<const std::string, Group>*> kept;
  for (const auto& entry : groups_) {
    const Group& g = entry.second;
    std::size_t keys = g.style.pairs().size();
    if ((keys >= 2 && g.count >= 3) || (keys == 1 && g.count >= 10)) kept.emplace(g.first, &entry);
  }
  std::vector<std::pair<std::string, YamlValue>> styles;
  for (const auto& [first, entry] : kept) {
    std::string name = "text" + std::to_string(styles.size() + 1);
    styles.emplace_back(name, entry->second.style);
    reference_of_.emplace(entry->first, "$" + name);
  }
  groups_.clear();
  return styles;
}

void TextStyles::apply(std::vector<YamlValue>& page) const {
  if (reference_of_.empty()) return;
  for_each_candidate(page, [&](YamlValue& content, YamlValue style, std::string sig) {
    auto ref = reference_of_.find(sig);
    if (ref == reference_of_.end()) return;
    // Removed in place so the remaining keys keep their order.
    auto& pairs = content.pairs();
    for (const YamlPair& p : style.pairs()) {
      for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        if (it->key.is_string() && it->key.as_string() == p.key.as_string()) {
          if (it->value == p.value) pairs.erase(it);
          break;
        }
      }
    }
    content.set("style", YamlValue::string(ref->second));
  });
}

std::vector<std::pair<std::string, YamlValue>> collect_text_styles(std::vector<std::vector<YamlValue>*>& pages) {
  TextStyles styles;
  for (auto* page : pages)
    if (page) styles.observe(*page);
  auto kept = styles.finish();
  for (auto* page : pages)
    if (page) styles.apply(*page);
  return kept;
}

}  // namespace pptd::convert
