#pragma once
// A small command tree with flags, help and usage texts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vexaim::cli {

enum class FlagType { Bool, String, Int32, StringArray };

struct Flag {
  std::string name;
  char shorthand = 0;
  FlagType type = FlagType::String;
  std::string defaultValue;  // as text: "20", "backward"
  std::string usage;

  bool changed = false;
  bool boolValue = false;
  std::string stringValue;
  std::int32_t intValue = 0;
  std::vector<std::string> values;
};

struct Command;
using ArgsCheck = std::function<base::Result<void>(const Command&, const std::vector<std::string>&)>;
using RunFn = std::function<base::Result<void>(Command&, const std::vector<std::string>&)>;

struct Command {
  std::string use;
  std::string shortHelp;
  std::string longHelp;
  bool hidden = false;
  std::vector<Flag> flags;
  ArgsCheck args;
  RunFn run;
  std::vector<std::unique_ptr<Command>> children;
  Command* parent = nullptr;

  Command& add(std::unique_ptr<Command> child);
  std::string name() const;
  std::string commandPath() const;
  Flag* findFlag(std::string_view longName);
  Flag* findShorthand(char c);
  const Flag& flag(std::string_view longName) const;
  bool runnable() const { return static_cast<bool>(run); }

  std::string usageText() const;
  std::string helpText() const;
};

// Argument count rules, with the parser's texts.
ArgsCheck exactArgs(int n);
ArgsCheck rangeArgs(int min, int max);
ArgsCheck minimumArgs(int n);
ArgsCheck noArgs();

// Parses `args` into the command's flags; gives the positional arguments.
base::Result<std::vector<std::string>> parseFlags(Command& command, const std::vector<std::string>& args);

// Names within edit distance 2 (ignoring case), or starting with the word.
std::vector<std::string> suggestionsFor(const Command& root, const std::string& typed);

struct Program {
  Command* root = nullptr;
  std::string version;
  // Runs before any subcommand's body (and before help and completion).
  std::function<base::Result<void>()> preRun;
};

// One run: finds the command, parses, checks, runs. Help and usage texts are
// written here; the final error text is given back for the caller to print.
base::Result<void> execute(const Program& program, const std::vector<std::string>& args);

}  // namespace vexaim::cli
