#pragma once
// ShareItem: the staged item of one attachment, and the manifest that lists them.

#include <string>
#include <vector>

#include "base/result.hpp"

namespace share {

struct ShareItem {
  enum class Kind { file, text, url };
  Kind kind = Kind::text;
  std::string name;  // file
  std::string path;  // file
  std::string text;  // text (may be empty)
  std::string url;   // url

  static ShareItem file(std::string name, std::string path);
  static ShareItem plainText(std::string text);
  static ShareItem webURL(std::string url);
  friend bool operator==(const ShareItem&, const ShareItem&) = default;
};

// The manifest's JSON text: pretty-printed, keys of every object sorted.
base::Result<std::string> manifestJson(const std::string& requestID, const std::vector<ShareItem>& items);

}  // namespace share
