#pragma once
// Text formatting that repeats across a deck becomes named theme text styles.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Compact JSON of the value; an integer and a float never read alike. Empty
// when the value cannot be written as JSON.
std::string style_signature(const YamlValue& value);

// Shared text formatting, a page at a time: every page is observed in order,
// then, once `finish` has named the shared styles, each page may have them
// applied, in any order and on any thread.
class TextStyles {
 public:
  void observe(const std::vector<YamlValue>& page);
  // The shared styles, "text{n}" in order of first use.
  std::vector<std::pair<std::string, YamlValue>> finish();
  void apply(std::vector<YamlValue>& page) const;

 private:
  struct Group {
    std::size_t count = 0;
    std::size_t first = 0;  // position among all candidates
    YamlValue style;
  };
  std::size_t seen_ = 0;
  std::map<std::string, Group> groups_;
  std::map<std::string, std::string> reference_of_;  // signature -> "$text{n}"
};

// Moves shared text formatting into "text{n}" styles and gives them in order
// of first use.
std::vector<std::pair<std::string, YamlValue>> collect_text_styles(std::vector<std::vector<YamlValue>*>& pages);

}  // namespace pptd::convert
