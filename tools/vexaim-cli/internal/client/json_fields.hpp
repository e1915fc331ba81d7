#pragma once
// Lenient reading of JSON records: unknown keys ignored, keys matched exactly or
// without regard to case (the last matching key wins), null or absent members empty.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vexaim::jsonfields {

using Json = nlohmann::ordered_json;

class Reader {
 public:
  // Checks that the document is an object (or null).
  explicit Reader(const Json& root);

  // The member object, or nullptr when absent or null; a member of another
  // kind records an error. `path` names the member in errors.
  const Json* object(const Json* parent, std::string_view key, const std::string& path);
  std::string string(const Json* parent, std::string_view key, const std::string& path);
  // A 64-bit integer field as decimal text: a string, or a whole number, as
  // protobuf's JSON mapping writes either.
  std::string integerText(const Json* parent, std::string_view key, const std::string& path);

  const Json* root() const { return root_; }
  bool ok() const { return error_.empty(); }
  // The first kind mismatch met, as "json: cannot unmarshal ...".
  const std::string& error() const { return error_; }

 private:
  const Json* member(const Json* parent, std::string_view key) const;
  void mismatch(const Json& value, const std::string& path, const char* expected);

  const Json* root_ = nullptr;
  std::string error_;
};

// Parses text; on failure gives the parser's reason without its prefix.
bool parse(std::string_view text, Json& out, std::string& error);

}  // namespace vexaim::jsonfields
