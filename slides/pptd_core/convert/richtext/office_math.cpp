#include "pptd_core/convert/richtext/office_math.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace pptd::convert::richtext {
namespace {

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t i = 0;
  UBool err = false;
  U8_APPEND(buf, i, 4, c, err);
  if (!err) out.append(buf, static_cast<size_t>(i));
}

std::string convert_math_text(std::string_view text) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  int32_t n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    } else if (c == 0x210E) {
      out += 'h';
    } else if (c == 0x2212) {
      out += '-';
    } else if (c >= 0x1D44E && c <= 0x1D454) {
      out += static_cast<char>('a' + (c - 0x1D44E));
    } else if (c >= 0x1D456 && c <= 0x1D467) {
      out += static_cast<char>('i' + (c - 0x1D456));
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

std::string part(const XmlNode& node, std::string_view name) {
  const XmlNode* child = find_child(node, name);
  return child ? omml_to_tex(*child) : std::string();
}

// A setting such as begChr from the construct's properties element.
std::optional<std::string> setting(const XmlNode& node, std::string_view name) {
  for (const XmlNode& child : node.children) {
    if (const XmlNode* s = find_child(child, name)) {
      auto v = node_attr(*s, "val");
      return v ? std::optional<std::string>(std::string(*v)) : std::optional<std::string>(std::string());
    }
  }
  return std::nullopt;
}

std::string operator_tex(std::string_view op) {
  if (op == "\u222B") return "\\int";
  if (op == "\u2211") return "\\sum";
  if (op == "\u220F") return "\\prod";
  return std::string(op);
}

bool plain_base(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  int32_t n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c == '\\') continue;
    if (c < 0 || !(u_isalpha(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE))
      return false;
  }
  return true;
}

std::string base_of(const XmlNode& node) {
  std::string e = part(node, "e");
  if (e.empty()) return e;
  if (e == "\u222B" || e == "\u2211" || e == "\u220F") return operator_tex(e);
  if (plain_base(e)) return e;
  return "{" + e + "}";
}

std::string children_tex(const XmlNode& node) {
  std::string out;
  for (const XmlNode& child : node.children) out += omml_to_tex(child);
  return out;
}

bool is_matrix(const XmlNode& node) { return find_child(node, "mr") != nullptr; }

std::string matrix_tex(const XmlNode& node) {
  std::string out;
  bool first_row = true;
  for (const XmlNode* row : find_children(node, "mr")) {
    if (!first_row) out += " \\\\ ";
    first_row = false;
    bool first_cell = true;
    for (const XmlNode* cell : find_children(*row, "e")) {
      if (!first_cell) out += " & ";
      first_cell = false;
      out += omml_to_tex(*cell);
    }
  }
  return out;
}

}  // namespace

std::string omml_to_tex(const XmlNode& node) {
  std::string_view name = local_name(node.name);
  if (name == "r") {
    std::string out;
    for (const XmlNode* t : find_children(node, "t")) out += convert_math_text(t->text);
    return out;
  }
  if (name == "f") return "\\frac{" + part(node, "num") + "}{" + part(node, "den") + "}";
  if (name == "rad") {
    std::string deg = part(node, "deg");
    std::string e = part(node, "e");
    return deg.empty() ? "\\sqrt{" + e + "}" : "\\sqrt[" + deg + "]{" + e + "}";
  }
  if (name == "sSup") return base_of(node) + "^{" + part(node, "sup") + "}";
  if (name == "sSub") return base_of(node) + "_{" + part(node, "sub") + "}";
  if (name == "sSubSup") return base_of(node) + "_{" + part(node, "sub") + "}^{" + part(node, "sup") + "}";
  if (name == "limLow") return base_of(node) + "_{" + part(node, "lim") + "}";
  if (name == "limUpp") return base_of(node) + "^{" + part(node, "lim") + "}";
  if (name == "nary") {
    auto chr = setting(node, "chr");
    std::string out = chr ? operator_tex(*chr) : std::string("\\int");
    std::string sub = part(node, "sub"), sup = part(node, "sup"), e = part(node, "e");
    if (!sub.empty()) out += "_{" + sub + "}";
    if (!sup.empty()) out += "^{" + sup + "}";
    if (!e.empty()) out += "{" + e + "}";
    return out;
  }
  if (name == "d") {
    auto beg = setting(node, "begChr");
    auto end = setting(node, "endChr");
    return (beg ? *beg : "(") + part(node, "e") + (end ? *end : ")");
  }
  // The paragraph wrapper shares the local name "m"; only a matrix has rows.
  if (name == "m" && is_matrix(node)) return matrix_tex(node);
  return children_tex(node);
}

}  // namespace pptd::convert::richtext
