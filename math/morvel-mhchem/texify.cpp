#include "morvel-mhchem/texify.hpp"

#include <unordered_map>

namespace morvel::mhchem {

namespace {

using Text = ChemResult<std::string>;

std::string text_field(const ChemItem& r, std::string_view name) {
  const ChemField* f = r.field(name);
  return f && !f->is_list ? f->text : std::string();
}

Text list_field(const ChemItem& r, std::string_view name) {
  const ChemField* f = r.field(name);
  if (!f || !f->is_list) return std::string();
  return texify(f->list, true);
}

bool signed_start(const std::string& s) { return !s.empty() && (s[0] == '+' || s[0] == '-'); }

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

Text bond(const std::string& kind) {
  static const std::unordered_map<std::string_view, const char*> table = {
      {"-", "{-}"},
      {"1", "{-}"},
      {"=", "{=}"},
      {"2", "{=}"},
      {"#", "{\\equiv}"},
      {"3", "{\\equiv}"},
      {"~", "{\\tripledash}"},
      {"~-", "{\\mathrlap{\\raisebox{-.1em}{$-$}}\\raisebox{.1em}{$\\tripledash$}}"},
      {"~=", "{\\mathrlap{\\raisebox{-.2em}{$-$}}\\mathrlap{\\raisebox{.2em}{$\\tripledash$}}-}"},
      {"~--", "{\\mathrlap{\\raisebox{-.2em}{$-$}}\\mathrlap{\\raisebox{.2em}{$\\tripledash$}}-}"},
      {"-~-", "{\\mathrlap{\\raisebox{-.2em}{$-$}}\\mathrlap{\\raisebox{.2em}{$-$}}\\tripledash}"},
      {"...", "{{\\cdot}{\\cdot}{\\cdot}}"},
      {"....", "{{\\cdot}{\\cdot}{\\cdot}{\\cdot}}"},
      {"->", "{\\rightarrow}"},
      {"<-", "{\\leftarrow}"},
      {"<", "{<}"},
      {">", "{>}"},
  };
  auto it = table.find(kind);
  if (it == table.end()) return ChemError::msg("Unknown bond (" + kind + ")");
  return std::string(it->second);
}

Text operator_tex(const std::string& kind) {
  static const std::unordered_map<std::string_view, const char*> table = {
      {"+", " {}+{} "},          {"-", " {}-{} "},       {"=", " {}={} "},          {"<", " {}<{} "},
      {">", " {}>{} "},          {"<<", " {}\\ll{} "},   {">>", " {}\\gg{} "},      {"\\pm", " {}\\pm{} "},
      {"\\approx", " {}\\approx{} "}, {"$\\approx$", " {}\\approx{} "},
      {"v", " \\downarrow{} "},  {"(v)", " \\downarrow{} "},
      {"^", " \\uparrow{} "},    {"(^)", " \\uparrow{} "},
  };
  auto it = table.find(kind);
  if (it == table.end()) return ChemError::msg("Unknown operator (" + kind + ")");
  return std::string(it->second);
}

Text arrow_name(const std::string& r) {
  static const std::unordered_map<std::string_view, const char*> table = {
      {"->", "rightarrow"},
      {"\u2192", "rightarrow"},
      {"\u27F6", "rightarrow"},
      {"<-", "leftarrow"},
      {"<->", "leftrightarrow"},
      {"<-->", "rightleftarrows"},
      {"<=>", "rightleftharpoons"},
      {"\u21CC", "rightleftharpoons"},
      {"<=>>", "rightequilibrium"},
      {"<<=>", "leftequilibrium"},
  };
  auto it = table.find(r);
  if (it == table.end()) return ChemError::msg("unknown arrow " + r);
  return std::string(it->second);
}

// Records whose TeX is a fixed text.
const char* fixed_tex(std::string_view type) {
  static const std::unordered_map<std::string_view, const char*> table = {
      {"space", " "},
      {"entitySkip", "~"},
      {"pu-space-1", "~"},
      {"pu-space-2", "\\mkern3mu "},
      {"1000 separator", "\\mkern2mu "},
      {"commaDecimal", "{,}"},
      {"hyphen", "\\text{-}"},
      {"addition compound", "\\,{\\cdot}\\,"},
      {"electron dot", "\\mkern1mu \\bullet\\mkern1mu "},
      {"KV x", "{\\times}"},
      {"prime", "\\prime "},
      {"cdot", "\\cdot "},
      {"tight cdot", "\\mkern1mu{\\cdot}\\mkern1mu "},
      {"times", "\\times "},
      {"circa", "{\\sim}"},
      {"ellipsis", "\\ldots "},
      {"^", "\\uparrow "},
      {"v", "\\downarrow "},
      {"/", "/"},
      {" / ", "\\,/\\,"},
  };
  auto it = table.find(type);
  return it == table.end() ? nullptr : it->second;
}

#define CHEM_TRY(var, expr)            \
  auto var##_r = (expr);               \
  if (!var##_r) return std::move(var##_r).error(); \
  std::string var = std::move(*var##_r)

Text chemfive(const ChemItem& r) {
  CHEM_TRY(a, list_field(r, "a"));
  CHEM_TRY(b, list_field(r, "b"));
  CHEM_TRY(p, list_field(r, "p"));
  CHEM_TRY(o, list_field(r, "o"));
  CHEM_TRY(q, list_field(r, "q"));
  CHEM_TRY(d, list_field(r, "d"));
  std::string out;
  if (!a.empty()) {
    if (signed_start(a)) a = "{" + a + "}";
    out += a + "\\,";
  }
  if (!b.empty() || !p.empty()) {
    out += "{\\vphantom{X}}";
    out += "^{\\hphantom{" + b + "}}_{\\hphantom{" + p + "}}";
    out += "{\\vphantom{X}}";
    out += "^{\\smash[t]{\\vphantom{2}}\\mathllap{" + b + "}}";
    out += "_{\\vphantom{2}\\mathllap{\\smash[t]{" + p + "}}}";
  }
  if (!o.empty()) {
    if (signed_start(o)) o = "{" + o + "}";
    out += o;
  }
  const std::string d_type = text_field(r, "dType");
  if (d_type == "kv") {
    if (!d.empty() || !q.empty()) out += "{\\vphantom{X}}";
    if (!d.empty()) out += "^{" + d + "}";
    if (!q.empty()) out += "_{\\smash[t]{" + q + "}}";
  } else if (d_type == "oxidation") {
    if (!d.empty()) out += "{\\vphantom{X}}^{" + d + "}";
    if (!q.empty()) out += "{\\vphantom{X}}_{\\smash[t]{" + q + "}}";
  } else {
    if (!q.empty()) out += "{\\vphantom{X}}_{\\smash[t]{" + q + "}}";
    if (!d.empty()) out += "{\\vphantom{X}}^{" + d + "}";
  }
  return out;
}

// The fraction once per math style. Each part may itself hold four copies of
// a nested fraction, so the text is written once into a string of its final
// size, and one that would pass the output cap is not built at all.
Text frac(const std::string& p1, const std::string& p2) {
  static constexpr std::string_view kOpen = "\\mathchoice{\\textstyle", kFrac = "\\frac{", kBetween = "}{";
  const std::size_t one = kFrac.size() + p1.size() + kBetween.size() + p2.size() + 1;
  if (one > kMaxTexBytes / 4) return ChemError::msg(kTexTooLarge);
  std::string out;
  out.reserve(kOpen.size() + 4 * one + 3 * kBetween.size() + 1);
  out += kOpen;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += kBetween;
    out += kFrac;
    out += p1;
    out += kBetween;
    out += p2;
    out += '}';
  }
  out += '}';
  return out;
}

Text record_tex(const ChemItem& r) {
  const std::string& type = r.text;
  if (const char* fixed = fixed_tex(type)) return std::string(fixed);
  const auto p1 = [&] { return text_field(r, "p1"); };
  if (type == "chemfive") return chemfive(r);
  if (type == "arrow") {
    CHEM_TRY(name, arrow_name(text_field(r, "r")));
    CHEM_TRY(rd, list_field(r, "rd"));
    CHEM_TRY(rq, list_field(r, "rq"));
    std::string out = "\\x" + name;
    if (!rq.empty()) out += "[{" + rq + "}]";
    out += rd.empty() ? "{}" : "{" + rd + "}";
    return out;
  }
  if (type == "bond") return bond(text_field(r, "kind_"));
  if (type == "operator") return operator_tex(text_field(r, "kind_"));
  if (type == "rm" || type == "roman numeral") return "\\mathrm{" + p1() + "}";
  if (type == "text") {
    std::string t = p1();
    if (t.find_first_of("^_") != std::string::npos) {
      replace_all(t, " ", "~");
      replace_all(t, "-", "\\text{-}");
      return "\\mathrm{" + t + "}";
    }
    return "\\text{" + t + "}";
  }
  if (type == "tex-math" || type == "1st-level escape") return p1() + " ";
  if (type == "state of aggregation" || type == "state of aggregation subscript") {
    CHEM_TRY(inner, list_field(r, "p1"));
    return (type == "state of aggregation" ? "\\mskip2mu " : "\\mskip1mu ") + inner;
  }
  if (type == "frac") return frac(p1(), text_field(r, "p2"));
  if (type == "pu-frac") {
    CHEM_TRY(top, list_field(r, "p1"));
    CHEM_TRY(bottom, list_field(r, "p2"));
    return frac(top, bottom);
  }
  if (type == "frac-ce" || type == "overset" || type == "underset" || type == "underbrace") {
    CHEM_TRY(x, list_field(r, "p1"));
    CHEM_TRY(y, list_field(r, "p2"));
    if (type == "frac-ce") return "\\frac{" + x + "}{" + y + "}";
    if (type == "underbrace") return "\\underbrace{" + x + "}_{" + y + "}";
    return "\\" + type + "{" + x + "}{" + y + "}";
  }
  if (type == "color") {
    CHEM_TRY(inner, list_field(r, "color2"));
    return "{\\color{" + text_field(r, "color1") + "}{" + inner + "}}";
  }
  if (type == "color0") return "\\color{" + text_field(r, "color") + "}";
  if (type == "comma enumeration L") return "{" + p1() + "}\\mkern6mu ";
  if (type == "comma enumeration M") return "{" + p1() + "}\\mkern3mu ";
  if (type == "comma enumeration S") return "{" + p1() + "}\\mkern1mu ";
  return ChemError::msg("texify: unknown type (" + type + ")");
}

}  // namespace

ChemResult<std::string> texify(const ChemList& items, bool inner) {
  std::string out;
  bool escape = false;
  for (const ChemItem& item : items) {
    if (!item.is_record) {
      out += item.text;
      if (out.size() > kMaxTexBytes) return ChemError::msg(kTexTooLarge);
      continue;
    }
    if (item.text == "1st-level escape") escape = true;
    auto tex = record_tex(item);
    if (!tex) return tex;
    out += *tex;
    if (out.size() > kMaxTexBytes) return ChemError::msg(kTexTooLarge);
  }
  if (!inner && !escape && !out.empty()) out = "{" + out + "}";
  return out;
}

}  // namespace morvel::mhchem
