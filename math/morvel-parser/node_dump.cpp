#include "morvel-parser/node_dump.hpp"

#include <cstdio>
#include <vector>

namespace morvel {

namespace {

std::string quote(const std::string& s) { return "\"" + s + "\""; }

std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string measure(const Measurement& m) { return number(m.number) + m.unit; }

const char* atom_family(AtomGroup g) {
  switch (g) {
    case AtomGroup::bin: return "bin";
    case AtomGroup::close: return "close";
    case AtomGroup::inner: return "inner";
    case AtomGroup::open: return "open";
    case AtomGroup::punct: return "punct";
    case AtomGroup::rel: return "rel";
    default: return "?";
  }
}

class Dumper {
 public:
  explicit Dumper(DumpOptions o) : opts_(o) {}

  std::vector<std::string> node(const ParseNode& n) {
    head_ = std::string(node_type_word(n));
    children_.clear();
    std::visit([&](const auto& v) { fields(v); }, n.value);
    if (n.mode == Mode::text) head_ += " [text]";
    if (opts_.locations && n.loc) head_ += " @" + std::to_string(n.loc->start) + ".." + std::to_string(n.loc->end);
    std::vector<std::string> out{head_};
    auto kids = std::move(children_);
    for (auto& k : kids)
      for (auto& line : k) out.push_back("  " + line);
    return out;
  }

  std::vector<std::string> list(const NodeList& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) {
      Dumper d(opts_);
      for (auto& line : d.node(n)) out.push_back(std::move(line));
    }
    return out;
  }

 private:
  void attr(const std::string& key, const std::string& value) { head_ += " " + key + "=" + value; }
  void text(const std::string& s) { head_ += " " + quote(s); }
  void flag(const std::string& key, bool v) { attr(key, v ? "true" : "false"); }
  void opt_flag(const std::string& key, const std::optional<bool>& v) {
    if (v) flag(key, *v);
  }
  void opt_text(const std::string& key, const std::optional<std::string>& v) {
    if (v) attr(key, quote(*v));
  }
  void opt_measure(const std::string& key, const std::optional<Measurement>& v) {
    if (v) attr(key, measure(*v));
  }

  void child(const std::string& label, const ParseNode& n) {
    Dumper d(opts_);
    auto lines = d.node(n);
    std::vector<std::string> block;
    if (lines.size() == 1) {
      block.push_back(label + ": " + lines[0]);
    } else {
      block.push_back(label + ":");
      for (auto& l : lines) block.push_back("  " + l);
    }
    children_.push_back(std::move(block));
  }
  void box(const std::string& label, const NodeBox& b) {
    if (b) child(label, *b);
  }
  void nodes_(const std::string& label, const NodeList& l) {
    if (l.empty()) {
      children_.push_back({label + ": []"});
      return;
    }
    // A body is the node's main content: listed without a label.
    const bool bare = label == "body";
    std::vector<std::string> block;
    if (!bare) block.push_back(label + ":");
    for (auto& line : list(l)) block.push_back(bare ? line : "  " + line);
    children_.push_back(std::move(block));
  }
  void proof(const std::string& label, const ProofItem& item) {
    std::vector<std::string> block{label + ": line=" + std::to_string(item.line_style) +
                                   (item.root_at_top ? " root_at_top" : "")};
    auto add = [&](const std::string& l, const NodeList& nl) {
      block.push_back("  " + l + ":" + (nl.empty() ? " []" : ""));
      for (auto& line : list(nl)) block.push_back("    " + line);
    };
    add("conclusion", item.conclusion);
    if (item.left_label) add("left_label", *item.left_label);
    if (item.right_label) add("right_label", *item.right_label);
    for (const auto& premise : item.premises) {
      Dumper d(opts_);
      d.proof("premise", premise);
      for (auto& line : d.children_.back()) block.push_back("  " + line);
    }
    children_.push_back(std::move(block));
  }

  void fields(const nodes::Atom& v) { text(v.text); attr("family", atom_family(v.family)); }
  void fields(const nodes::MathOrd& v) { text(v.text); }
  void fields(const nodes::TextOrd& v) { text(v.text); }
  void fields(const nodes::OpToken& v) { text(v.text); }
  void fields(const nodes::AccentToken& v) { text(v.text); }
  void fields(const nodes::Spacing& v) { text(v.text); }
  void fields(const nodes::OrdGroup& v) { opt_flag("semisimple", v.semisimple); nodes_("body", v.body); }
  void fields(const nodes::SupSub& v) { box("base", v.base); box("sup", v.sup); box("sub", v.sub); }
  void fields(const nodes::GenFrac& v) {
    flag("bar", v.has_bar_line);
    if (v.continued) flag("continued", true);
    opt_text("left", v.left_delim);
    opt_text("right", v.right_delim);
    opt_measure("bar_size", v.bar_size);
    box("numer", v.numer);
    box("denom", v.denom);
  }
  void fields(const nodes::Sqrt& v) { box("body", v.body); box("index", v.index); }
  void fields(const nodes::Accent& v) {
    text(v.label); flag("stretchy", v.is_stretchy); flag("shifty", v.is_shifty); box("base", v.base);
  }
  void fields(const nodes::AccentUnder& v) {
    text(v.label); flag("stretchy", v.is_stretchy); flag("shifty", v.is_shifty); box("base", v.base);
  }
  void fields(const nodes::Op& v) {
    opt_text("name", v.name);
    flag("limits", v.limits);
    flag("symbol", v.symbol);
    opt_flag("always_handle_scripts", v.always_handle_scripts);
    opt_flag("suppress_base_shift", v.suppress_base_shift);
    if (v.body) nodes_("body", *v.body);
  }
  void fields(const nodes::OperatorName& v) {
    flag("always_handle_scripts", v.always_handle_scripts); flag("limits", v.limits); nodes_("body", v.body);
  }
  void fields(const nodes::Font& v) { text(v.font); box("body", v.body); }
  void fields(const nodes::Text& v) { opt_text("font", v.font); nodes_("body", v.body); }
  void fields(const nodes::Color& v) { text(v.color); nodes_("body", v.body); }
  void fields(const nodes::ColorToken& v) { text(v.color); }
  void fields(const nodes::Size& v) { attr("value", measure(v.value)); if (v.is_blank) flag("blank", true); }
  void fields(const nodes::Styling& v) { attr("style", std::to_string(v.style)); nodes_("body", v.body); }
  void fields(const nodes::Sizing& v) { attr("size", std::to_string(v.size)); nodes_("body", v.body); }
  void fields(const nodes::DelimSizing& v) {
    text(v.delim); attr("mclass", v.mclass); attr("size", std::to_string(v.size));
  }
  void fields(const nodes::LeftRight& v) {
    attr("left", quote(v.left)); attr("right", quote(v.right)); opt_text("right_color", v.right_color);
    nodes_("body", v.body);
  }
  void fields(const nodes::LeftRightRight& v) { text(v.delim); opt_text("color", v.color); }
  void fields(const nodes::Middle& v) { text(v.delim); }
  void fields(const nodes::Overline& v) { box("body", v.body); }
  void fields(const nodes::Underline& v) { box("body", v.body); }
  void fields(const nodes::Rule& v) {
    attr("width", measure(v.width)); attr("height", measure(v.height)); opt_measure("shift", v.shift);
  }
  void fields(const nodes::Kern& v) { attr("dimension", measure(v.dimension)); }
  void fields(const nodes::Phantom& v) { nodes_("body", v.body); }
  void fields(const nodes::VPhantom& v) { box("body", v.body); }
  void fields(const nodes::Smash& v) {
    flag("height", v.smash_height); flag("depth", v.smash_depth); box("body", v.body);
  }
  void fields(const nodes::MClass& v) {
    attr("mclass", v.mclass); if (v.is_character_box) flag("character_box", true); nodes_("body", v.body);
  }
  void fields(const nodes::Array& v) {
    attr("stretch", number(v.arraystretch));
    opt_text("spacing", v.column_spacing);
    opt_flag("outer_margins", v.outer_margins);
    opt_flag("add_jot", v.add_jot);
    opt_flag("cd", v.commutative_diagram);
    if (v.columns) {
      std::string cols;
      for (const auto& c : *v.columns) {
        if (!cols.empty()) cols += ",";
        cols += c.align.value_or("?");
        if (c.gap_before) cols += "<" + number(*c.gap_before);
        if (c.gap_after) cols += ">" + number(*c.gap_after);
      }
      attr("columns", "[" + cols + "]");
    }
    std::string rules;
    for (const auto& boundary : v.row_rules) {
      rules += "[";
      for (bool dashed : boundary) rules += dashed ? ":" : "|";
      rules += "]";
    }
    attr("rules", rules);
    std::string gaps;
    for (const auto& g : v.row_gaps) gaps += (gaps.empty() ? "" : ",") + (g ? measure(*g) : std::string("-"));
    attr("gaps", "[" + gaps + "]");
    for (std::size_t r = 0; r < v.body.size(); ++r) {
      std::vector<std::string> block{"row " + std::to_string(r) + ":"};
      for (std::size_t c = 0; c < v.body[r].size(); ++c) {
        block.push_back("  cell " + std::to_string(c) + ":");
        for (auto& line : list({v.body[r][c]})) block.push_back("    " + line);
      }
      if (v.tags && r < v.tags->size()) {
        const RowTag& tag = (*v.tags)[r];
        if (auto* nl = std::get_if<NodeList>(&tag)) {
          block.push_back("  tag:");
          for (auto& line : list(*nl)) block.push_back("    " + line);
        } else {
          block.push_back(std::string("  tag: ") + (std::get<bool>(tag) ? "auto" : "none"));
        }
      }
      children_.push_back(std::move(block));
    }
  }
  void fields(const nodes::Environment& v) { text(v.name); box("name_group", v.name_group); }
  void fields(const nodes::Cr& v) { flag("new_line", v.new_line); opt_measure("size", v.size); }
  void fields(const nodes::Infix& v) { text(v.replace_with); opt_measure("size", v.size); }
  void fields(const nodes::Internal&) {}
  void fields(const nodes::Verb& v) { text(v.body); if (v.star) flag("star", true); }
  void fields(const nodes::Href& v) { text(v.href); nodes_("body", v.body); }
  void fields(const nodes::Url& v) { text(v.url); }
  void fields(const nodes::Raw& v) { text(v.string); }
  void fields(const nodes::HBox& v) { nodes_("body", v.body); }
  void fields(const nodes::HorizBrace& v) { text(v.label); flag("over", v.is_over); box("base", v.base); }
  void fields(const nodes::Enclose& v) {
    text(v.label); opt_text("background", v.background_color); opt_text("border", v.border_color);
    box("body", v.body);
  }
  void fields(const nodes::Lap& v) { text(v.alignment); box("body", v.body); }
  void fields(const nodes::MathChoice& v) {
    nodes_("display", v.display); nodes_("text", v.text); nodes_("script", v.script);
    nodes_("scriptscript", v.scriptscript);
  }
  void fields(const nodes::RaiseBox& v) { attr("dy", measure(v.dy)); box("body", v.body); }
  void fields(const nodes::VCenter& v) { box("body", v.body); }
  void fields(const nodes::XArrow& v) { text(v.label); box("body", v.body); box("below", v.below); }
  void fields(const nodes::Pmb& v) { attr("mclass", v.mclass); nodes_("body", v.body); }
  void fields(const nodes::Tag& v) { nodes_("body", v.body); nodes_("tag", v.tag); }
  void fields(const nodes::NoNumber&) {}
  void fields(const nodes::Html& v) {
    for (const auto& [k, val] : v.attributes) attr(k, quote(val));
    nodes_("body", v.body);
  }
  void fields(const nodes::HtmlMathMl& v) { nodes_("html", v.html); nodes_("mathml", v.mathml); }
  void fields(const nodes::CdArrow& v) {
    text(v.arrow_kind); box("first", v.first_label); box("second", v.second_label);
  }
  void fields(const nodes::ProofTree& v) { proof("tree", v.tree); }

  DumpOptions opts_;
  std::string head_;
  std::vector<std::vector<std::string>> children_;
};

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace

std::string dump_nodes(const NodeList& nodes, DumpOptions options) { return join(Dumper(options).list(nodes)); }

std::string dump_node(const ParseNode& node, DumpOptions options) { return join(Dumper(options).node(node)); }

}  // namespace morvel
