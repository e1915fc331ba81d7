#pragma once
// Names of macOS virtual key codes and the text and modifiers of one key press.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rr {

struct CGKeyMapping {
  struct KeyStroke {
    std::string key;
    std::optional<std::string> printable;
    std::vector<std::string> modifiers;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
  };

  // "return", "left", "a", or "keycode:" and the decimal code; never holds "|", ",", "+",
  // a blank or a tab.
  static std::string name(std::int64_t keyCode);

  static KeyStroke stroke(std::int64_t keyCode, const std::optional<std::string>& unicode,
                          bool shift, bool control, bool option, bool command);

  // An event's uptime stamp as Unix milliseconds, given the current time on both clocks.
  static std::int64_t unixMilliseconds(std::uint64_t eventUptimeNanoseconds,
                                       std::int64_t nowUnixMilliseconds,
                                       std::uint64_t nowUptimeNanoseconds);
};

}  // namespace rr
