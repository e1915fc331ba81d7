#pragma once
// Strict RFC 3986 URI references: split into components and rebuild.
//   parseUrl(text): absent unless the whole text is a URI or relative reference
//     (no blanks, no raw non-ASCII, "%" always followed by two hex digits).
//     Components keep their percent-encoded text as written.
//   buildUrl(parts): the text again, or absent when the parts cannot form a URL
//     (a path not starting with "/" after an authority, "//" path without one...).
//   splitQuery / joinQuery: "&"-separated items, "=" before the value (raw text).
//   percentDecode, encodeQueryComponent (escapes all but unreserved, sub-delims
//     other than "&", "=", "+", and ":@/?").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

struct UrlParts {
  std::optional<std::string> scheme;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> host;  // present (maybe empty) when there is an authority
  std::optional<std::string> port;  // digits, maybe empty ("http://h:/")
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

struct QueryItem {
  std::string name;                  // raw (percent-encoded) text
  std::optional<std::string> value;  // raw; absent when the item has no "="
};

std::optional<UrlParts> parseUrl(std::string_view text);
std::optional<std::string> buildUrl(const UrlParts& parts);

std::vector<QueryItem> splitQuery(std::string_view rawQuery);
std::string joinQuery(const std::vector<QueryItem>& items);

std::string percentDecode(std::string_view raw);
std::string encodeQueryComponent(std::string_view text);
// "file://" and the absolute path with every byte but unreserved ones and "/" escaped.
std::string fileUrlFromPath(std::string_view path);

}  // namespace base
