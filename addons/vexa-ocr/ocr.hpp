#pragma once
// Text recognition for the vexa-ocr add-on: option checks, the language-tag resolution,
// and one recognition turned into lines with top-left-origin boxes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/textrecognition/text_recognizer.hpp"

namespace addons::ocr {

inline constexpr std::string_view kOptionsType = "RecognizeOptions";
inline constexpr std::string_view kImageLimit = "image must be non-empty and at most 64 MiB";
inline constexpr std::string_view kEmptyLanguages = "languages must be non-empty";
inline constexpr std::string_view kNoLanguage = "no requested language is supported by Vision";
inline constexpr std::string_view kRequestFailedPrefix = "Vision request failed: ";
inline constexpr std::size_t kMaxImageBytes = 67108864;

struct RecognizedLine {
  std::string text;
  double confidence = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct RecognizeResult {
  std::vector<RecognizedLine> lines;
  std::string language;
};

// The first failing check's message, in order: image size, then an empty language list.
std::optional<std::string_view> checkOptions(std::size_t imageBytes, const std::optional<std::vector<std::string>>& languages);

// Maps requested tags to supported ones (case-insensitive: equal, then a supported tag
// extending the request with "-", then the same part before the first "-"), without
// duplicates, in first-match order; unmatched tags are dropped.
std::vector<std::string> resolveRecognitionLanguages(const std::vector<std::string>& requested,
                                                     const std::vector<std::string>& supported);

// A line from an observation: y turned to a top-left origin and limited to 0..1.
RecognizedLine lineFrom(const platform::textrecognition::Observation& o);

// The recogniser the work talks to, replaceable in tests.
struct Recognizer {
  std::function<std::vector<std::string>()> supportedLanguages = platform::textrecognition::supportedLanguages;
  std::function<base::Result<std::vector<platform::textrecognition::Observation>>(
      std::span<const std::uint8_t>, const platform::textrecognition::RecognitionRequest&)>
      recognize = platform::textrecognition::recognize;
};

// The worker's whole job. Languages are resolved against the recogniser's list (there is
// no automatic language detection here), and the result's language is the first resolved tag.
base::Result<RecognizeResult> executeRecognition(std::span<const std::uint8_t> image,
                                                 const std::vector<std::string>& languages, bool correctLanguage,
                                                 const Recognizer& recognizer = {});

}  // namespace addons::ocr
