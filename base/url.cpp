#include "base/url.hpp"

namespace base {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': return true;
    default: return false;
  }
}

// Every character is unreserved, a sub-delim, in `extra`, or a valid %XX.
bool validChars(std::string_view s, std::string_view extra) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() + 0 || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool validScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s)
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

bool validIpLiteral(std::string_view s) {  // between the brackets
  if (s.empty()) return false;
  if (s[0] == 'v' || s[0] == 'V') {  // IPvFuture
    size_t dot = s.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == s.size()) return false;
    for (size_t i = 1; i < dot; ++i)
      if (!isHex(s[i])) return false;
    for (size_t i = dot + 1; i < s.size(); ++i)
      if (!isUnreserved(s[i]) && !isSubDelim(s[i]) && s[i] != ':') return false;
    return true;
  }
  for (char c : s)
    if (!isHex(c) && c != ':' && c != '.') return false;
  return s.find(':') != std::string_view::npos;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view text) {
  UrlParts p;
  std::string_view rest = text;

  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string_view frag = rest.substr(hash + 1);
    if (!validChars(frag, ":@/?")) return std::nullopt;
    p.fragment = std::string(frag);
    rest = rest.substr(0, hash);
  }
  size_t qm = rest.find('?');
  if (qm != std::string_view::npos) {
    std::string_view q = rest.substr(qm + 1);
    if (!validChars(q, ":@/?")) return std::nullopt;
    p.query = std::string(q);
    rest = rest.substr(0, qm);
  }

  size_t colon = rest.find(':');
  size_t slash = rest.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view scheme = rest.substr(0, colon);
    if (!validScheme(scheme)) return std::nullopt;  // a relative path may not hold ":" in its first segment
    p.scheme = std::string(scheme);
    rest = rest.substr(colon + 1);
  }

  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

    size_t at = authority.find('@');
    if (at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      if (!validChars(userinfo, ":")) return std::nullopt;
      size_t uc = userinfo.find(':');
      p.user = std::string(userinfo.substr(0, uc));
      if (uc != std::string_view::npos) p.password = std::string(userinfo.substr(uc + 1));
      authority = authority.substr(at + 1);
    }
    std::string_view host, port;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
      size_t close = authority.find(']');
      if (close == std::string_view::npos || !validIpLiteral(authority.substr(1, close - 1))) return std::nullopt;
      host = authority.substr(0, close + 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        hasPort = true;
        port = after.substr(1);
      }
    } else {
      size_t pc = authority.find(':');
      host = authority.substr(0, pc);
      if (!validChars(host, "")) return std::nullopt;
      if (pc != std::string_view::npos) {
        hasPort = true;
        port = authority.substr(pc + 1);
      }
    }
    for (char c : port)
      if (!isDigit(c)) return std::nullopt;
    p.host = std::string(host);
    if (hasPort) p.port = std::string(port);
  }

  if (!validChars(rest, ":@/")) return std::nullopt;
  p.path = std::string(rest);
  return p;
}

std::optional<std::string> buildUrl(const UrlParts& p) {
  std::string out;
  if (p.scheme) {
    if (!validScheme(*p.scheme)) return std::nullopt;
    out += *p.scheme;
    out += ':';
  }
  bool authority = p.host.has_value();
  if (!authority && (p.user || p.password || p.port)) return std::nullopt;
  if (authority) {
    out += "//";
    if (p.user || p.password) {
      out += p.user.value_or("");
      if (p.password) out += ':' + *p.password;
      out += '@';
    }
    out += *p.host;
    if (p.port) out += ':' + *p.port;
    if (!p.path.empty() && p.path[0] != '/') return std::nullopt;
  } else {
    if (p.path.substr(0, 2) == "//") return std::nullopt;
    if (!p.scheme) {
      size_t c = p.path.find(':'), s = p.path.find('/');
      if (c != std::string::npos && (s == std::string::npos || c < s)) return std::nullopt;
    }
  }
  out += p.path;
  if (p.query) out += '?' + *p.query;
  if (p.fragment) out += '#' + *p.fragment;
  return out;
}

std::vector<QueryItem> splitQuery(std::string_view raw) {
  std::vector<QueryItem> items;
  if (raw.empty()) return items;
  size_t start = 0;
  while (true) {
    size_t amp = raw.find('&', start);
    std::string_view item = raw.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    size_t eq = item.find('=');
    QueryItem q;
    q.name = std::string(item.substr(0, eq));
    if (eq != std::string_view::npos) q.value = std::string(item.substr(eq + 1));
    items.push_back(std::move(q));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return items;
}

std::string joinQuery(const std::vector<QueryItem>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += '&';
    out += items[i].name;
    if (items[i].value) out += '=' + *items[i].value;
  }
  return out;
}

std::string fileUrlFromPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string percentDecode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  auto hexVal = [](char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() + 0 && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
      out += static_cast<char>(hexVal(raw[i + 1]) * 16 + hexVal(raw[i + 2]));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::string encodeQueryComponent(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    bool keep = isUnreserved(c) || (isSubDelim(c) && c != '&' && c != '=' && c != '+') || c == ':' || c == '@' ||
                c == '/' || c == '?';
    if (keep) {
      out += c;
    } else {
      unsigned char u = static_cast<unsigned char>(c);
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 0xF];
    }
  }
  return out;
}

}  // namespace base
