#pragma once
// The JSON reader keeps the last of two equal keys without a word; tables in which a
// repeated member is an error watch for it while they are parsed.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pptd {

// Parses `text`, calling `on_repeat(depth, key)` for a key given twice in one object at
// `depth` <= `max_depth` (1: the outermost object). It may throw to stop the parse.
template <typename OnRepeat>
nlohmann::json parse_watching_repeated_keys(std::string_view text, std::size_t max_depth, OnRepeat on_repeat) {
  using Event = nlohmann::json::parse_event_t;
  std::vector<std::set<std::string>> seen;
  auto watch = [&](int, Event event, nlohmann::json& parsed) {
    if (event == Event::object_start) {
      seen.emplace_back();
    } else if (event == Event::object_end) {
      seen.pop_back();
    } else if (event == Event::key && seen.size() <= max_depth) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!seen.back().insert(key).second) on_repeat(seen.size(), key);
    }
    return true;
  };
  return nlohmann::json::parse(text, watch);
}

}  // namespace pptd
