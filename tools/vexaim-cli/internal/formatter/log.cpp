#include "internal/formatter/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "internal/formatter/quote.hpp"

namespace vexaim::log {
namespace {

Level gLevel = Level::Warn;
std::string gSecret;

const char* levelName(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

bool isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Scrubbed before quoting: an escape such as "\n" would otherwise glue letters
// to the token and hide it from the whole-token test.
void appendValue(std::string& out, std::string_view raw) {
  const std::string value = scrub(std::string(raw));
  if (needsLogQuoting(value)) out += quoted(value);
  else out += value;
}

std::string localTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(ms));
  out += frac;
  const long off = tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
  } else {
    char zone[48];
    const long a = off < 0 ? -off : off;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
    out += zone;
  }
  return out;
}

}  // namespace

void setup(const char* debugValue) {
  gLevel = (debugValue != nullptr && std::string_view(debugValue) == "1") ? Level::Debug : Level::Warn;
}

Level level() { return gLevel; }

void setSecret(std::string secret) { gSecret = std::move(secret); }

std::string scrub(std::string text) {
  if (gSecret.empty()) return text;
  static constexpr std::string_view kMask = "[REDACTED]";
  // Only where the token stands alone: a token character at its edge must not
  // continue a longer run, or short tokens would rewrite ordinary words.
  const bool guardFront = isTokenChar(gSecret.front());
  const bool guardBack = isTokenChar(gSecret.back());
  std::string out;
  size_t from = 0;
  for (size_t pos = text.find(gSecret); pos != std::string::npos; pos = text.find(gSecret, pos + 1)) {
    if (pos < from) continue;
    const size_t end = pos + gSecret.size();
    if (guardFront && pos > 0 && isTokenChar(text[pos - 1])) continue;
    if (guardBack && end < text.size() && isTokenChar(text[end])) continue;
    out.append(text, from, pos - from);
    out += kMask;
    from = end;
  }
  if (from == 0) return text;
  out.append(text, from, std::string::npos);
  return out;
}

std::string formatRecord(Level level, std::string_view msg, std::initializer_list<Attr> attrs) {
  std::string line = "level=";
  line += levelName(level);
  line += " msg=";
  appendValue(line, msg);
  for (const Attr& a : attrs) {
    line += ' ';
    appendValue(line, a.key);
    line += '=';
    if (a.number) line += a.value;
    else appendValue(line, a.value);
  }
  return line;
}

void write(Level level, std::string_view msg, std::initializer_list<Attr> attrs) {
  if (static_cast<int>(level) < static_cast<int>(gLevel)) return;
  std::string line = "time=" + localTime() + " " + formatRecord(level, msg, attrs) + "\n";
  line = scrub(std::move(line));
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vexaim::log
