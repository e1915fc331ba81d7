#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"
#include "pptd_core/document/xml_reader.hpp"

namespace pptd::convert {

namespace {

constexpr double kEmuPerPoint = 12700;

struct ShapeScanRecord {
  std::optional<double> x_pt, y_pt, width_pt, height_pt, font_size, line_width, rotation_deg, line_alpha;
  std::string shape_text, blob_text;
  std::vector<double> adjustment_values;
  std::optional<std::string> shape_name, geometry, blob_name, latin_font, east_asian_font, text_color, text_align,
      fill_color, line_color, dash, head_end, tail_end;
  int other_fill_depth = 0, solid_fill_depth = 0;
  std::optional<bool> flip_h, flip_v, is_bold, is_italic, wrap_text;
  bool in_text_body = false, in_line = false, is_connector = false, custom_geometry = false, group_fill = false;
};

// A start or empty tag as the scan reads it: from the reader, or a tree node
// read as write_xml_element writes it (attributes in key order, values escaped).
struct ScanTag {
  const XmlPullReader* reader = nullptr;
  const XmlNode* node = nullptr;
  std::string_view name() const { return reader ? reader->name() : std::string_view(node->name); }
};

std::optional<std::string> scan_attr(const ScanTag& tag, std::string_view name) {
  if (tag.reader) {
    for (const XmlRawAttribute& a : tag.reader->attributes()) {
      if (!a.accepted || scan_local_name(a.name) != name) continue;
      if (!base::isValidUtf8(a.raw_value)) return std::nullopt;
      return std::string(a.raw_value);
    }
    return std::nullopt;
  }
  for (const auto& [key, value] : tag.node->attributes) {
    if (scan_local_name(key) != name) continue;
    std::string raw;
    append_xml_escaped(raw, value, true);
    if (!base::isValidUtf8(raw)) return std::nullopt;
    return raw;
  }
  return std::nullopt;
}

std::optional<double> scan_attr_number(const ScanTag& reader, std::string_view name) {
  auto v = scan_attr(reader, name);
  if (!v) return std::nullopt;
  return parse_decimal(*v);
}

std::optional<double> scaled(std::optional<double> v, double by) {
  if (!v) return std::nullopt;
  return *v / by;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void place_color(ShapeScanRecord& r, std::optional<std::string> c, const ThemeColors& colors) {
  if (c) {
    if (auto ref = theme_color_reference(*c, colors)) c = *ref;
  }
  if (r.in_line) {
    r.line_color = c;
  } else if (r.solid_fill_depth > 0 && r.other_fill_depth == 0) {
    r.fill_color = c;
  }
}

// The names apply_scan_element reads; it leaves a shape alone on any other,
// which most elements of a large part are (path points, runs, extensions).
bool scan_reads(std::string_view n) {
  // Within a length, a fixed-size compare the compiler does inline.
  const auto is = [&n](const char* w) { return std::memcmp(n.data(), w, n.size()) == 0; };
  switch (n.size()) {
    case 2: return is("ln") || is("gd") || is("ea");
    case 3: return is("off") || is("ext") || is("pPr") || is("rPr");
    case 4: return is("xfrm");
    case 5: return is("alpha") || is("cNvPr") || is("latin");
    case 6: return is("defRPr") || is("bodyPr");
    case 7: return is("headEnd") || is("tailEnd") || is("srgbClr") || is("prstClr") || is("grpFill");
    case 8: return is("prstDash") || is("prstGeom") || is("custGeom");
    case 9: return is("schemeClr");
    default: return false;
  }
}

// parent: scan local name of the enclosing element. Position and size count
// only as direct children of a transform, so an extension list's ext cannot
// erase a shape's size.
void apply_scan_element(ShapeScanRecord& r, const ScanTag& reader, std::string_view parent,
                        const ThemeColors& colors, bool is_start_tag) {
  std::string_view n = scan_local_name(reader.name());
  if (!scan_reads(n)) return;
  if (n == "off") {
    if (parent != "xfrm") return;
    r.x_pt = scaled(scan_attr_number(reader, "x"), kEmuPerPoint);
    r.y_pt = scaled(scan_attr_number(reader, "y"), kEmuPerPoint);
  } else if (n == "ext") {
    if (parent != "xfrm") return;
    r.width_pt = scaled(scan_attr_number(reader, "cx"), kEmuPerPoint);
    r.height_pt = scaled(scan_attr_number(reader, "cy"), kEmuPerPoint);
  } else if (n == "xfrm") {
    r.rotation_deg = scaled(scan_attr_number(reader, "rot"), 60000);
    bool h = is_true_flag(scan_attr(reader, "flipH")), v = is_true_flag(scan_attr(reader, "flipV"));
    if (h || v) {
      r.flip_h = h;
      r.flip_v = v;
    }
  } else if (n == "ln") {
    if (r.in_text_body) return;
    if (is_start_tag) r.in_line = true;
    r.line_width = scaled(scan_attr_number(reader, "w"), kEmuPerPoint);
  } else if (n == "alpha") {
    if (r.in_line) r.line_alpha = scaled(scan_attr_number(reader, "val"), 100000);
  } else if (n == "prstDash") {
    if (!r.in_line) return;
    auto v = scan_attr(reader, "val");
    r.dash = v ? std::optional<std::string>(dash_style_word(*v)) : std::nullopt;
  } else if (n == "headEnd" || n == "tailEnd") {
    auto t = scan_attr(reader, "type");
    auto kind = t ? arrow_end_kind(*t) : std::nullopt;
    (n == "headEnd" ? r.head_end : r.tail_end) = kind;
  } else if (n == "srgbClr" || n == "schemeClr" || n == "prstClr") {
    auto v = scan_attr(reader, "val");
    std::optional<std::string> c;
    if (v && n == "prstClr") {
      if (auto hex = preset_color_hex(*v)) c = "#" + std::string(*hex);
    } else if (v) {
      c = n == "srgbClr" ? "#" + upper(*v) : "$" + *v;
    }
    if (r.in_text_body) {
      r.text_color = c;
    } else {
      place_color(r, c, colors);
    }
  } else if (n == "prstGeom") {
    r.geometry = scan_attr(reader, "prst");
  } else if (n == "custGeom") {
    if (!r.in_text_body) r.custom_geometry = true;
  } else if (n == "grpFill") {
    if (!r.in_text_body) r.group_fill = true;
  } else if (n == "cNvPr") {
    // Names are compared unescaped everywhere else, so they are read that way here too.
    if (auto v = scan_attr(reader, "name")) r.shape_name = unescape_xml(*v).value_or(*v);
  } else if (n == "gd") {
    auto f = scan_attr(reader, "fmla");
    if (f && f->rfind("val ", 0) == 0) {
      if (auto num = parse_decimal(std::string_view(*f).substr(4))) r.adjustment_values.push_back(*num);
    }
  } else if (!r.in_text_body) {
    return;
  } else if (n == "latin") {
    r.latin_font = scan_attr(reader, "typeface");
  } else if (n == "ea") {
    r.east_asian_font = scan_attr(reader, "typeface");
  } else if (n == "pPr") {
    auto a = scan_attr(reader, "algn");
    if (!a) {
      r.text_align.reset();
    } else {
      r.text_align = *a == "r" ? "right" : *a == "ctr" ? "center" : (*a == "just" || *a == "dist") ? "justify" : "left";
    }
  } else if (n == "rPr" || n == "defRPr") {
    if (auto sz = scan_attr_number(reader, "sz")) r.font_size = *sz / 100;
    if (auto b = scan_attr(reader, "b")) r.is_bold = *b == "true" || *b == "1";
    if (auto i = scan_attr(reader, "i")) r.is_italic = *i == "true" || *i == "1";
  } else if (n == "bodyPr") {
    if (auto w = scan_attr(reader, "wrap")) r.wrap_text = *w != "none";
  }
}

YamlValue json_to_yaml(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return YamlValue::boolean(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return YamlValue::number(YamlNumber::from_signed(j.get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
      return YamlValue::number(YamlNumber::from_unsigned(j.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: return YamlValue::number(YamlNumber::from_float(j.get<double>()));
    case nlohmann::json::value_t::string: return YamlValue::string(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      std::vector<YamlValue> items;
      for (const auto& item : j) items.push_back(json_to_yaml(item));
      return YamlValue::sequence(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      YamlValue m = YamlValue::mapping();
      for (auto it = j.begin(); it != j.end(); ++it) m.set(it.key(), json_to_yaml(it.value()));  // keys sorted
      return m;
    }
    default: return YamlValue::null();
  }
}

std::optional<std::string> decode_base64_url(std::string_view text) {
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = value_of(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;  // stray trailing bits
  return out;
}

std::optional<YamlValue> emit_scan_element(ShapeScanRecord& r, const GroupTransformTable& groups,
                                           GroupLookupCounts& counts,
                                           NameListTable<std::vector<GroupFill>>& fills) {
  if (r.shape_name) {
    const GroupChain& chain = lookup_group_transforms(groups, counts, *r.shape_name);
    if (r.x_pt && r.y_pt && r.width_pt && r.height_pt) {
      Bounds b = apply_group_chain({*r.x_pt, *r.y_pt, *r.width_pt, *r.height_pt}, chain);
      r.x_pt = b.x, r.y_pt = b.y, r.width_pt = b.w, r.height_pt = b.h;
    }
    if (chain_turns(chain)) {
      const Turn t = compose_group_turns({r.rotation_deg.value_or(0), r.flip_h.value_or(false), r.flip_v.value_or(false)},
                                         chain);
      r.rotation_deg = t.rotation != 0 ? std::optional<double>(t.rotation) : std::nullopt;
      if (t.flip_h || t.flip_v || r.flip_h) {
        r.flip_h = t.flip_h;
        r.flip_v = t.flip_v;
      }
    }
    auto stack = fills.take_next(*r.shape_name);
    if (r.group_fill && !r.fill_color) r.fill_color = stack ? group_fill_color(*stack) : std::nullopt;
  }
  if (!r.x_pt || !r.y_pt || !r.width_pt || !r.height_pt) return std::nullopt;
  Bounds bounds{*r.x_pt, *r.y_pt, *r.width_pt, *r.height_pt};
  YamlValue e = YamlValue::mapping();
  e.set("elementId", YamlValue::string(r.shape_name.value_or("shape")));
  std::optional<YamlValue> metadata = decode_element_metadata(r.blob_text);
  bool is_line = r.blob_name == "line";
  if (r.blob_name == "icon") {
    e.set("elementType", YamlValue::string("icon"));
    std::string icon = "unknown";
    if (metadata && metadata->untagged().is_mapping()) {
      const YamlValue* n = metadata->untagged().find("iconName");
      if (n && n->untagged().is_string()) icon = n->untagged().as_string();
    }
    e.set("iconName", YamlValue::string(icon));
    if (r.fill_color) {
      e.set("fill", yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*r.fill_color)}}));
    }
  } else if (is_line) {
    e.set("elementType", YamlValue::string("line"));
    if (metadata && metadata->untagged().is_mapping()) {
      for (const YamlPair& p : metadata->untagged().pairs()) {
        // The description may place and style a line, never make it another
        // kind of element or point it at a file or address.
        if (!p.key.untagged().is_string()) continue;
        const std::string& key = p.key.untagged().as_string();
        if (key == "elementType" || key == "src") continue;
        e.set(key, p.value);
      }
    }
  } else if (!r.is_connector && !base::isBlank(r.shape_text)) {
    e.set("elementType", YamlValue::string("text"));
    YamlValue content = YamlValue::mapping();
    content.set("text", YamlValue::string("<p>" + escape_markup_text(r.shape_text) + "</p>"));
    if (r.text_color) content.set("color", YamlValue::string(*r.text_color));
    if (r.font_size) content.set("fontSize", number_value(*r.font_size));
    if (r.is_bold == true) content.set("bold", YamlValue::boolean(true));
    if (r.is_italic == true) content.set("italic", YamlValue::boolean(true));
    if (auto f = join_font_families(r.latin_font, r.east_asian_font)) content.set("fontFamily", YamlValue::string(*f));
    content.set("wrap", YamlValue::boolean(r.wrap_text != false));
    if (r.text_align) {
      content.set("align", YamlValue::sequence({YamlValue::string(*r.text_align), YamlValue::string("top")}));
    }
    e.set("content", std::move(content));
  } else {
    e.set("elementType", YamlValue::string("shape"));
    std::string name;
    if (r.custom_geometry) {
      name = "custom";
    } else if (r.geometry) {
      name = *r.geometry == "line" ? "straightConnector1" : *r.geometry;
    } else {
      name = r.is_connector ? "straightConnector1" : "rect";
    }
    e.set("shapeName", YamlValue::string(name));
    if (r.fill_color) {
      e.set("fill", yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*r.fill_color)}}));
    }
  }
  if (r.line_width || r.line_color) {
    YamlValue border = YamlValue::mapping();
    border.set("style", YamlValue::string(r.dash.value_or("solid")));
    if (r.line_width) border.set("width", number_value(*r.line_width));
    if (r.line_color) border.set("color", YamlValue::string(*r.line_color));
    e.set("border", std::move(border));
  }
  // A plain shape drawn as a line or connector shows its ends as a connector does.
  // So does an arc, the open outline among the presets.
  const bool line_geometry = !r.custom_geometry && r.geometry &&
                             (*r.geometry == "line" || *r.geometry == "arc" ||
                              r.geometry->find("Connector") != std::string::npos);
  if ((is_line || r.is_connector || line_geometry) && (r.head_end || r.tail_end)) {
    auto v = [](const std::optional<std::string>& s) { return s ? YamlValue::string(*s) : YamlValue::null(); };
    // Head and tail stay at the path's start and end: the element's flip turns them with it.
    e.set("arrow", YamlValue::sequence({v(r.head_end), v(r.tail_end)}));
  }
  if (is_line && r.line_alpha && *r.line_alpha < 1) e.set("opacity", number_value(*r.line_alpha));
  if (r.rotation_deg) e.set("rotation", number_value(*r.rotation_deg));
  if (r.flip_h) e.set("flip", YamlValue::sequence({YamlValue::boolean(*r.flip_h), YamlValue::boolean(*r.flip_v)}));
  if (!is_line && !r.adjustment_values.empty()) {
    std::vector<YamlValue> adj;
    for (double a : r.adjustment_values) adj.push_back(number_value(a));
    e.set("adjustments", YamlValue::sequence(std::move(adj)));
  }
  e.set("bounds", bounds_value(bounds));
  return e;
}

bool is_other_fill(std::string_view n) {
  return n == "blipFill" || n == "gradFill" || n == "pattFill" || n == "grpFill" || n == "effectLst";
}

}  // namespace

std::string_view scan_local_name(std::string_view qualified) {
  // A plain loop: names are short, and every tag of a part comes through here.
  for (std::size_t i = 0; i < qualified.size(); ++i) {
    if (qualified[i] == ':') return qualified.substr(i + 1);
  }
  return qualified;
}

std::optional<YamlValue> decode_element_metadata(std::string_view text) {
  std::string trimmed = base::trimWhiteSpace(text);
  if (trimmed.empty()) return std::nullopt;
  auto bytes = decode_base64_url(trimmed);
  if (!bytes) return std::nullopt;
  // Refuse deep nesting before the parser recurses into it.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : *bytes) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth >= 128) return std::nullopt;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  nlohmann::json j = nlohmann::json::parse(*bytes, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return json_to_yaml(j);
}

namespace {

// The scan over a part's tags and text, fed from the text or from the tree.
class ShapeScanner {
 public:
  ShapeScanner(const ThemeColors& colors, const GroupTransformTable& groups, const XmlNode& root)
      : colors_(colors), groups_(groups), fills_(group_fill_table(root, colors)) {}

  void start(const ScanTag& tag) {
    std::string_view n = scan_local_name(tag.name());
    if (n == "sp" || n == "cxnSp") {
      r_.emplace();
      r_->is_connector = n == "cxnSp";
    } else if (r_) {
      if (n == "t") {
        collecting_text_ = true;
      } else if (n == "line" || n == "icon") {
        r_->blob_name = std::string(n);
        collecting_blob_ = true;
      } else if (n == "txBody") {
        r_->in_text_body = true;
      } else if (n == "solidFill" && !r_->in_text_body) {
        ++r_->solid_fill_depth;
      } else if (is_other_fill(n) && !r_->in_text_body) {
        ++r_->other_fill_depth;
        if (n == "grpFill") r_->group_fill = true;
      } else {
        apply_scan_element(*r_, tag, parent(), colors_, true);
      }
    }
    open_.emplace_back(n);
  }

  void empty(const ScanTag& tag) {
    if (r_) apply_scan_element(*r_, tag, parent(), colors_, false);
  }

  void text(std::string_view t) {
    if (!r_) return;
    if (collecting_text_) r_->shape_text += t;
    else if (collecting_blob_) r_->blob_text += t;
  }

  void end(std::string_view name) {
    if (!open_.empty()) open_.pop_back();
    std::string_view n = scan_local_name(name);
    if (n == "t") {
      collecting_text_ = false;
    } else if (n == "line" || n == "icon") {
      collecting_blob_ = false;
    } else if (n == "sp" || n == "cxnSp") {
      if (r_) {
        if (auto e = emit_scan_element(*r_, groups_, counts_, fills_)) out_.push_back(std::move(*e));
        r_.reset();
      }
    } else if (r_) {
      if (n == "txBody") r_->in_text_body = false;
      else if (n == "ln") r_->in_line = false;
      else if (n == "solidFill" && !r_->in_text_body) --r_->solid_fill_depth;
      else if (is_other_fill(n) && !r_->in_text_body) --r_->other_fill_depth;
    }
  }

  // The events the reader gives for the node as written: an element without
  // children or text is an empty tag; its text comes before its children.
  void walk(const XmlNode& node) {
    const ScanTag tag{nullptr, &node};
    if (node.children.empty() && node.text.empty()) {
      empty(tag);
      return;
    }
    start(tag);
    text(node.text);
    for (const XmlNode& c : node.children) walk(c);
    end(node.name);
  }

  std::vector<YamlValue> take() { return std::move(out_); }

 private:
  std::string_view parent() const { return open_.empty() ? std::string_view() : open_.back(); }

  const ThemeColors& colors_;
  const GroupTransformTable& groups_;
  GroupLookupCounts counts_;
  NameListTable<std::vector<GroupFill>> fills_;
  std::vector<YamlValue> out_;
  std::optional<ShapeScanRecord> r_;
  // Scan local names of the open elements: views into the part's text or
  // tree, which outlive the scan.
  std::vector<std::string_view> open_;
  bool collecting_text_ = false, collecting_blob_ = false;
};

}  // namespace

std::vector<YamlValue> scan_shapes(std::string_view part_text, const ThemeColors& colors,
                                   const GroupTransformTable& groups, const XmlNode& root) {
  ShapeScanner scan(colors, groups, root);
  XmlPullReader reader(part_text);
  while (true) {
    XmlEvent ev = reader.next();
    if (ev == XmlEvent::Eof || ev == XmlEvent::Error) break;
    if (ev == XmlEvent::Start) {
      scan.start(ScanTag{&reader, nullptr});
    } else if (ev == XmlEvent::Empty) {
      scan.empty(ScanTag{&reader, nullptr});
    } else if (ev == XmlEvent::Text) {
      if (auto t = unescape_xml(reader.content())) scan.text(*t);
    } else if (ev == XmlEvent::Reference) {
      if (auto t = resolve_xml_reference(reader.name())) scan.text(*t);
    } else if (ev == XmlEvent::End) {
      scan.end(reader.name());
    }
  }
  return scan.take();
}

std::vector<YamlValue> scan_shapes(const XmlNode& root, const ThemeColors& colors,
                                   const GroupTransformTable& groups) {
  ShapeScanner scan(colors, groups, root);
  scan.walk(root);
  return scan.take();
}

}  // namespace pptd::convert
