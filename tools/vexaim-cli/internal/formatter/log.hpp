#pragma once
// Structured key=value log lines on standard error, hidden unless DEBUG is "1".

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexaim::log {

enum class Level { Debug = -4, Info = 0, Warn = 4, Error = 8 };

struct Attr {
  Attr(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  Attr(std::string k, const char* v) : key(std::move(k)), value(v) {}
  Attr(std::string k, std::string_view v) : key(std::move(k)), value(v) {}
  Attr(std::string k, std::int64_t v) : key(std::move(k)), value(std::to_string(v)), number(true) {}
  Attr(std::string k, int v) : Attr(std::move(k), static_cast<std::int64_t>(v)) {}
  std::string key;
  std::string value;
  bool number = false;
};

// Chooses the level from the DEBUG variable's value (nullptr when unset).
void setup(const char* debugValue);
Level level();

// A secret (the bot token) that is blanked out of every line written to
// standard error, whoever produced the text.
void setSecret(std::string secret);
std::string scrub(std::string text);

// The line a record gives, without its time; for tests.
std::string formatRecord(Level level, std::string_view msg, std::initializer_list<Attr> attrs);

void write(Level level, std::string_view msg, std::initializer_list<Attr> attrs);
inline void debug(std::string_view msg, std::initializer_list<Attr> attrs = {}) { write(Level::Debug, msg, attrs); }
inline void info(std::string_view msg, std::initializer_list<Attr> attrs = {}) { write(Level::Info, msg, attrs); }

}  // namespace vexaim::log
