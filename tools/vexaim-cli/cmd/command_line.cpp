#include "cmd/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "internal/formatter/quote.hpp"

namespace vexaim::cli {
namespace {

void writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
void writeErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> prev(b.size() + 1);
  std::vector<size_t> cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::string trimTrailingWhitespace(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

const char* typeName(FlagType t) {
  switch (t) {
    case FlagType::Bool: return "";
    case FlagType::String: return "string";
    case FlagType::Int32: return "int32";
    case FlagType::StringArray: return "stringArray";
  }
  return "";
}

bool isZeroDefault(const Flag& f) {
  switch (f.type) {
    case FlagType::Bool: return f.defaultValue.empty() || f.defaultValue == "false";
    case FlagType::String: return f.defaultValue.empty();
    case FlagType::Int32: return f.defaultValue.empty() || f.defaultValue == "0";
    case FlagType::StringArray: return f.defaultValue.empty() || f.defaultValue == "[]";
  }
  return true;
}

std::string flagUsages(std::vector<const Flag*> flags) {
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::vector<std::pair<std::string, std::string>> lines;
  size_t width = 0;
  for (const Flag* f : flags) {
    std::string left = f->shorthand ? std::string("  -") + f->shorthand + ", --" + f->name : "      --" + f->name;
    if (f->type != FlagType::Bool) left += std::string(" ") + typeName(f->type);
    std::string right = f->usage;
    if (!isZeroDefault(*f))
      right += f->type == FlagType::String ? " (default " + quoted(f->defaultValue) + ")"
                                           : " (default " + f->defaultValue + ")";
    width = std::max(width, left.size());
    lines.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (const auto& [left, right] : lines) out += left + std::string(width - left.size() + 3, ' ') + right + "\n";
  return out;
}

std::vector<const Command*> visibleChildren(const Command& c) {
  std::vector<const Command*> out;
  for (const auto& child : c.children)
    if (!child->hidden) out.push_back(child.get());
  std::sort(out.begin(), out.end(), [](const Command* a, const Command* b) { return a->name() < b->name(); });
  return out;
}

void resetFlags(Command& c) {
  for (Flag& f : c.flags) {
    f.changed = false;
    f.values.clear();
    f.boolValue = f.defaultValue == "true";
    f.stringValue = f.defaultValue;
    f.intValue = 0;
    if (f.type == FlagType::Int32 && !f.defaultValue.empty())
      std::from_chars(f.defaultValue.data(), f.defaultValue.data() + f.defaultValue.size(), f.intValue);
  }
}

base::Result<void> setValue(Flag& f, const std::string& value, const std::string& shown) {
  f.changed = true;
  switch (f.type) {
    case FlagType::Bool:
      if (value == "true" || value == "1" || value == "t" || value == "T" || value == "TRUE" || value == "True") f.boolValue = true;
      else if (value == "false" || value == "0" || value == "f" || value == "F" || value == "FALSE" || value == "False") f.boolValue = false;
      else return base::fail("invalid argument " + quoted(value) + " for " + quoted(shown) + " flag: invalid syntax");
      return {};
    case FlagType::String:
      f.stringValue = value;
      return {};
    case FlagType::StringArray:
      f.values.push_back(value);
      return {};
    case FlagType::Int32: {
      std::int64_t v = 0;
      const char* b = value.data();
      const char* e = value.data() + value.size();
      if (b != e && *b == '+') ++b;
      const auto [ptr, ec] = std::from_chars(b, e, v);
      if (value.empty() || ec == std::errc::invalid_argument || ptr != e)
        return base::fail("invalid argument " + quoted(value) + " for " + quoted(shown) + " flag: parsing " +
                          quoted(value) + ": invalid syntax");
      if (ec == std::errc::result_out_of_range || v < INT32_MIN || v > INT32_MAX)
        return base::fail("invalid argument " + quoted(value) + " for " + quoted(shown) + " flag: parsing " +
                          quoted(value) + ": value out of range");
      f.intValue = static_cast<std::int32_t>(v);
      return {};
    }
  }
  return {};
}

std::string shownName(const Flag& f) {
  return f.shorthand ? std::string("-") + f.shorthand + ", --" + f.name : "--" + f.name;
}

}  // namespace

Command& Command::add(std::unique_ptr<Command> child) {
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

std::string Command::name() const { return use.substr(0, use.find(' ')); }

std::string Command::commandPath() const { return parent ? parent->commandPath() + " " + name() : name(); }

Flag* Command::findFlag(std::string_view longName) {
  for (Flag& f : flags)
    if (f.name == longName) return &f;
  return nullptr;
}

Flag* Command::findShorthand(char c) {
  for (Flag& f : flags)
    if (f.shorthand == c) return &f;
  return nullptr;
}

const Flag& Command::flag(std::string_view longName) const {
  for (const Flag& f : flags)
    if (f.name == longName) return f;
  static const Flag kNone;
  return kNone;
}

std::string Command::usageText() const {
  std::string out = "Usage:";
  const auto subs = visibleChildren(*this);
  if (runnable()) {
    std::string line = (parent ? parent->commandPath() + " " : std::string()) + use;
    if (!flags.empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
    out += "\n  " + line;
  }
  if (!subs.empty()) out += "\n  " + commandPath() + " [command]";
  if (!subs.empty()) {
    size_t pad = 11;
    for (const Command* c : subs) pad = std::max(pad, c->name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : subs) out += "\n  " + c->name() + std::string(pad - c->name().size(), ' ') + " " + c->shortHelp;
  }
  if (!flags.empty()) {
    std::vector<const Flag*> list;
    for (const Flag& f : flags) list.push_back(&f);
    out += "\n\nFlags:\n" + trimTrailingWhitespace(flagUsages(list));
  }
  if (!subs.empty()) out += "\n\nUse \"" + commandPath() + " [command] --help\" for more information about a command.";
  return out + "\n";
}

std::string Command::helpText() const {
  std::string out;
  const std::string& text = longHelp.empty() ? shortHelp : longHelp;
  if (!text.empty()) out += trimTrailingWhitespace(text) + "\n\n";
  return out + usageText();
}

ArgsCheck exactArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& a) -> base::Result<void> {
    if (static_cast<int>(a.size()) != n)
      return base::fail("accepts " + std::to_string(n) + " arg(s), received " + std::to_string(a.size()));
    return {};
  };
}

ArgsCheck rangeArgs(int min, int max) {
  return [min, max](const Command&, const std::vector<std::string>& a) -> base::Result<void> {
    const int n = static_cast<int>(a.size());
    if (n < min || n > max)
      return base::fail("accepts between " + std::to_string(min) + " and " + std::to_string(max) +
                        " arg(s), received " + std::to_string(n));
    return {};
  };
}

ArgsCheck minimumArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& a) -> base::Result<void> {
    if (static_cast<int>(a.size()) < n)
      return base::fail("requires at least " + std::to_string(n) + " arg(s), only received " +
                        std::to_string(a.size()));
    return {};
  };
}

ArgsCheck noArgs() {
  return [](const Command& c, const std::vector<std::string>& a) -> base::Result<void> {
    if (!a.empty()) return base::fail("unknown command " + quoted(a[0]) + " for " + quoted(c.commandPath()));
    return {};
  };
}

base::Result<std::vector<std::string>> parseFlags(Command& command, const std::vector<std::string>& args) {
  resetFlags(command);
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a[1] == '-') {
      const size_t eq = a.find('=');
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (name.empty() || name[0] == '-' || name[0] == '=') return base::fail("bad flag syntax: " + a);
      Flag* f = command.findFlag(name);
      if (f == nullptr) return base::fail("unknown flag: --" + name);
      std::string value;
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
      } else if (f->type == FlagType::Bool) {
        value = "true";
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return base::fail("flag needs an argument: --" + name);
      }
      if (auto set = setValue(*f, value, shownName(*f)); !set) return set.failure();
      continue;
    }
    // Shorthand flags, possibly combined: -hl50, -l=50, -l 50.
    for (size_t k = 1; k < a.size(); ++k) {
      const char c = a[k];
      Flag* f = command.findShorthand(c);
      if (f == nullptr) return base::fail(std::string("unknown shorthand flag: '") + c + "' in " + a);
      std::string value;
      if (k + 1 < a.size() && a[k + 1] == '=') {
        value = a.substr(k + 2);
        k = a.size();
      } else if (f->type == FlagType::Bool) {
        value = "true";
      } else if (k + 1 < a.size()) {
        value = a.substr(k + 1);
        k = a.size();
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return base::fail(std::string("flag needs an argument: '") + c + "' in " + a);
      }
      if (auto set = setValue(*f, value, shownName(*f)); !set) return set.failure();
    }
  }
  return positional;
}

std::vector<std::string> suggestionsFor(const Command& root, const std::string& typed) {
  std::vector<std::string> out;
  const std::string t = lower(typed);
  for (const Command* c : visibleChildren(root)) {
    const std::string n = lower(c->name());
    if (editDistance(t, n) <= 2 || (!t.empty() && n.rfind(t, 0) == 0)) out.push_back(c->name());
  }
  return out;
}

base::Result<void> execute(const Program& program, const std::vector<std::string>& args) {
  Command& root = *program.root;
  if (args.empty()) {
    writeOut(root.helpText());
    return {};
  }

  Command* command = &root;
  std::vector<std::string> rest = args;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (!args[i].empty() && args[i][0] == '-') continue;
    Command* found = nullptr;
    for (auto& child : root.children)
      if (child->name() == args[i]) found = child.get();
    if (found == nullptr) {
      std::string message = "unknown command " + quoted(args[i]) + " for " + quoted(root.name());
      const auto suggestions = suggestionsFor(root, args[i]);
      if (!suggestions.empty()) {
        message += "\n\nDid you mean this?\n";
        for (const std::string& s : suggestions) message += "\t" + s + "\n";
      }
      return base::fail(message);
    }
    command = found;
    rest.erase(rest.begin() + static_cast<long>(i));
    break;
  }

  auto failWithUsage = [&](const base::Error& error) -> base::Result<void> {
    writeErr(command->usageText() + "\n");
    return error;
  };

  auto positional = parseFlags(*command, rest);
  if (!positional) return failWithUsage(positional.failure());
  if (command->flag("help").boolValue) {
    writeOut(command->helpText());
    return {};
  }
  if (command == &root) {
    if (root.flag("version").boolValue) {
      writeOut(root.name() + " version " + program.version + "\n");
      return {};
    }
    writeOut(root.helpText());
    return {};
  }
  if (command->args) {
    if (auto ok = command->args(*command, *positional); !ok) return failWithUsage(ok.failure());
  }
  if (program.preRun) {
    if (auto ok = program.preRun(); !ok) return failWithUsage(ok.failure());
  }
  if (auto ok = command->run(*command, *positional); !ok) return failWithUsage(ok.failure());
  return {};
}

}  // namespace vexaim::cli
