// Every registered command, environment and built-in macro, in a table.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "morvel-parser/builtin_macros.hpp"
#include "morvel-parser/environments.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel {

std::vector<std::pair<std::string, std::string>> global_prefix_map();

namespace {

std::string arg_for(ArgType type) {
  switch (type) {
    case ArgType::color: return "{red}";
    case ArgType::size: return "{1em}";
    default: return "{x}";
  }
}

// A use of the command that its handler accepts, built from its argument kinds.
std::string invocation(const std::string& name, const FunctionSpec& spec) {
  static const std::map<std::string, std::string> special = {
      {"\\left", "\\left(x\\right)"},
      {"\\right", "\\left(x\\right)"},
      {"\\middle", "\\left(x\\middle|x\\right)"},
      {"\\begin", "\\begin{matrix}x\\end{matrix}"},
      {"\\end", "\\begin{matrix}x\\end{matrix}"},
      {"\\hline", "\\begin{matrix}\\hline x\\end{matrix}"},
      {"\\hdashline", "\\begin{matrix}\\hdashline x\\end{matrix}"},
      {"\\def", "\\def\\a{x}\\a"},
      {"\\gdef", "\\gdef\\a{x}\\a"},
      {"\\edef", "\\edef\\a{x}\\a"},
      {"\\xdef", "\\xdef\\a{x}\\a"},
      {"\\let", "\\let\\a=x\\a"},
      {"\\futurelet", "\\futurelet\\a xy"},
      {"\\global", "\\global\\def\\a{x}\\a"},
      {"\\long", "\\long\\def\\a{x}\\a"},
      {"\\@char", "\\@char{65}"},
      {"\\(", "\\(x\\)"},
      {"$", "$x$"},
      {"\\tag", "\\tag{1}"},
      {"\\mathchoice", "\\mathchoice{a}{b}{c}{d}"},
      {"\\above", "a\\above1pt b"},
      {"\\href", "\\href{u}{x}"},
      {"\\url", "\\url{u}"},
  };
  if (auto it = special.find(name); it != special.end()) return it->second;
  std::string text = name;
  if (spec.node_type == "delimsizing") return text + "(";
  if (spec.infix) return "a" + text + " b";
  for (std::size_t i = spec.num_optional_args; i < std::size_t{spec.num_optional_args} + spec.num_args; ++i) {
    const bool typed = spec.arg_types && i < spec.arg_types->size();
    text += typed ? arg_for((*spec.arg_types)[i]) : "{x}";
  }
  return text;
}

std::string in_mode(const std::string& formula, Mode mode) {
  return mode == Mode::math ? formula : "\\text{" + formula + "}";
}

TEST(morvel_parser_Registry, CountsAndNames) {
  const auto names = function_names();
  EXPECT_EQ(names.size(), 318u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 318u);
  EXPECT_EQ(function_registry().size(), 318u);
  const auto envs = environment_names();
  EXPECT_EQ(envs.size(), 34u);
  EXPECT_EQ(environment_registry().size(), 34u);
  const auto macros = builtin_macro_names();
  EXPECT_EQ(macros.size(), kTextMacroCount);
  EXPECT_EQ(std::set<std::string>(macros.begin(), macros.end()).size(), 265u);  // \clap, \notni twice
  const std::vector<std::pair<std::string, std::string>> global = {
      {"\\global", "\\global"}, {"\\long", "\\\\globallong"}, {"\\\\globallong", "\\\\globallong"},
      {"\\def", "\\gdef"},      {"\\gdef", "\\gdef"},        {"\\edef", "\\xdef"},
      {"\\xdef", "\\xdef"},     {"\\let", "\\\\globallet"},  {"\\futurelet", "\\\\globalfuture"}};
  EXPECT_EQ(global_prefix_map(), global);
}

// Each command parses in a mode it is allowed in and fails with the exact
// placement message in a mode it is not.
TEST(morvel_parser_Registry, EveryFunctionByMode) {
  // Text macros of the same name take precedence over these registry entries,
  // and a stray \right ends the expression before it is read as a command.
  const std::set<std::string> unreachable = {"\\right", "\\quad", "\\qquad", "\\enspace", "\\thinspace", "\\medspace",
                                          "\\thickspace", "\\negthinspace", "\\negmedspace", "\\negthickspace",
                                          "\\newline"};
  int checked = 0;
  for (const auto& name : function_names()) {
    if (name.rfind("\\\\", 0) == 0 && name != "\\\\") continue;  // reachable by name only
    const FunctionSpec& spec = *lookup_function(name);
    const std::string use = invocation(name, spec);
    for (Mode mode : {Mode::math, Mode::text}) {
      const bool allowed = mode == Mode::math ? spec.allowed_in_math : spec.allowed_in_text;
      // A placement error comes before any argument is read.
      auto result = parse_formula(in_mode(allowed ? use : name, mode));
      if (allowed) {
        if (name == "\\)" || name == "\\]") {
          ASSERT_FALSE(result);
          EXPECT_EQ(result.error().message, "Mismatched " + name);
        } else if (name == "\\hline" || name == "\\hdashline") {
          EXPECT_TRUE(result) << use;
          auto outside = parse_formula(in_mode(name, mode));
          ASSERT_FALSE(outside);
          EXPECT_EQ(outside.error().message, name + " valid only within array environment");
        } else {
          EXPECT_TRUE(result) << in_mode(use, mode) << ": " << (result ? "" : result.error().message);
        }
      } else if (!unreachable.count(name)) {
        ASSERT_FALSE(result) << in_mode(use, mode);
        const std::string where = mode == Mode::math ? "math" : "text";
        EXPECT_EQ(result.error().message, "Can't use function '" + name + "' in " + where + " mode") << use;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2 * (318 - 7));
}

TEST(morvel_parser_Registry, EveryEnvironmentParses) {
  const std::map<std::string, std::string> args = {
      {"array", "{c}"}, {"darray", "{c}"}, {"alignat", "{1}"}, {"alignat*", "{1}"},
      {"alignedat", "{1}"}, {"subarray", "{c}"}};
  for (const auto& name : environment_names()) {
    const std::string body = name == "prooftree" ? "\\AxiomC{x}" : "x";
    const std::string arg = args.count(name) ? args.at(name) : "";
    const std::string formula = "\\begin{" + name + "}" + arg + body + "\\end{" + name + "}";
    auto result = parse_formula(formula);
    EXPECT_TRUE(result) << formula << ": " << (result ? "" : result.error().message);
  }
}

// Every text macro expands into something the parser accepts.
TEST(morvel_parser_Registry, EveryTextMacroParses) {
  for (const auto& name : builtin_macro_names()) {
    if (name == "\\bgroup" || name == "\\egroup") continue;
    Parser probe("");
    install_builtin_macros(probe.expander);
    const auto* def = probe.expander.find_macro(name);
    ASSERT_TRUE(def) << name;
    const auto n = text_macro_arg_count(*def->text());
    std::string formula = name;
    for (std::uint32_t i = 0; i < n; ++i) formula += "{1em}";
    if (name == "\\Braket" || name == "\\set" || name == "\\Set") formula += "{x|y}";
    auto result = parse_formula(formula);
    EXPECT_TRUE(result) << formula << ": " << (result ? "" : result.error().message);
  }
  EXPECT_TRUE(parse_formula("\\bgroup x\\egroup"));
}

TEST(morvel_parser_Registry, CodeMacrosInstalled) {
  Parser probe("");
  install_builtin_macros(probe.expander);
  for (const char* name : {"\\noexpand", "\\@firstoftwo", "\\@secondoftwo", "\\@ifnextchar", "\\@ifstar",
                           "\\TextOrMath", "\\dotsc", "\\newcommand", "\\renewcommand", "\\providecommand",
                           "\\char", "\\operatorname", "\\message", "\\errmessage", "\\htmlClass", "\\htmlData",
                           "\\htmlId", "\\bra@ket", "\\bra@set", "\\ce", "\\pu"}) {
    const auto* def = probe.expander.find_macro(name);
    ASSERT_TRUE(def) << name;
    EXPECT_EQ(def->text().has_value(), std::string(name) == "\\operatorname") << name;
  }
}

TEST(morvel_parser_Registry, UnicodeScriptMap) {
  int sup = 0, sub = 0;
  for (std::uint32_t cp = 0; cp < 0x3000; ++cp) {
    auto m = unicode_script(cp);
    if (!m) continue;
    const bool sub_range = (cp >= 0x2080 && cp <= 0x209C) || (cp >= 0x1D62 && cp <= 0x1D6A) || cp == 0x2C7C;
    EXPECT_EQ(m->second, sub_range) << cp;
    (m->second ? sub : sup)++;
  }
  EXPECT_EQ(sup, 61);
  EXPECT_EQ(sub, 37);
  EXPECT_EQ(unicode_script(0xB2)->first, "2");
  EXPECT_EQ(unicode_script(0x2081)->first, "1");
  EXPECT_EQ(unicode_script(0x207B)->first, "\u2212");
  EXPECT_EQ(unicode_script(0x208B)->first, "\u2212");
  EXPECT_EQ(unicode_script(0x1DBF)->first, "\u03B8");
  EXPECT_FALSE(unicode_script('a'));
}

}  // namespace
}  // namespace morvel
