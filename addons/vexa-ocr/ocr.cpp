#include "vexa-ocr/ocr.hpp"

#include <algorithm>

namespace addons::ocr {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view primary(std::string_view tag) { return tag.substr(0, tag.find('-')); }

}  // namespace

std::optional<std::string_view> checkOptions(std::size_t imageBytes,
                                             const std::optional<std::vector<std::string>>& languages) {
  if (imageBytes == 0 || imageBytes > kMaxImageBytes) return kImageLimit;
  if (languages && languages->empty()) return kEmptyLanguages;
  return std::nullopt;
}

std::vector<std::string> resolveRecognitionLanguages(const std::vector<std::string>& requested,
                                                     const std::vector<std::string>& supported) {
  std::vector<std::string> lowered;
  for (const auto& s : supported) lowered.push_back(lower(s));
  std::vector<std::string> out;
  auto add = [&](std::size_t i) {
    if (std::find(out.begin(), out.end(), supported[i]) == out.end()) out.push_back(supported[i]);
  };
  for (const auto& tag : requested) {
    const std::string want = lower(tag);
    auto pass = [&](auto&& matches) {
      for (std::size_t i = 0; i < lowered.size(); ++i)
        if (matches(lowered[i])) return add(i), true;
      return false;
    };
    if (pass([&](const std::string& s) { return s == want; })) continue;
    if (pass([&](const std::string& s) {
          return s.size() > want.size() && s.compare(0, want.size(), want) == 0 && s[want.size()] == '-';
        }))
      continue;
    pass([&](const std::string& s) { return primary(s) == primary(want); });
  }
  return out;
}

RecognizedLine lineFrom(const platform::textrecognition::Observation& o) {
  RecognizedLine line;
  line.text = o.text;
  line.confidence = static_cast<double>(o.confidence);
  line.x = o.box.x;
  line.y = std::clamp(1.0 - o.box.y - o.box.height, 0.0, 1.0);
  line.width = o.box.width;
  line.height = o.box.height;
  return line;
}

base::Result<RecognizeResult> executeRecognition(std::span<const std::uint8_t> image,
                                                 const std::vector<std::string>& languages, bool correctLanguage,
                                                 const Recognizer& recognizer) {
  auto resolved = resolveRecognitionLanguages(languages, recognizer.supportedLanguages());
  if (resolved.empty()) return base::fail(std::string(kNoLanguage));
  auto observations = recognizer.recognize(image, {resolved, correctLanguage});
  if (!observations) return base::fail(std::string(kRequestFailedPrefix) + observations.error());
  RecognizeResult result;
  result.language = resolved.front();
  for (const auto& o : *observations)
    if (!o.text.empty()) result.lines.push_back(lineFrom(o));
  return result;
}

}  // namespace addons::ocr
