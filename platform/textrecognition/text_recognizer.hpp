#pragma once
// Text recognition in an encoded image, as the platform's accurate text-recognition
// request answers: the languages it offers as tags ("en-US", "zh-Hans", ...), and one
// observation per recognised line with its top candidate's text and confidence and a
// bounding box normalised to the image with the origin at the lower-left corner.
// Backed by tesseract's line recogniser; each call is independent and thread-safe.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace platform::textrecognition {

struct NormalizedRect {
  double x = 0;
  double y = 0;  // lower-left origin
  double width = 0;
  double height = 0;
};

struct Observation {
  std::string text;  // may be empty
  float confidence = 0;
  NormalizedRect box;
};

struct RecognitionRequest {
  std::vector<std::string> languages;  // tags from supportedLanguages(), in preference order
  bool usesLanguageCorrection = true;
};

// The supported tags in the recogniser's fixed order; empty when no model is installed.
std::vector<std::string> supportedLanguages();

// Failures carry a localized-description style text (undecodable image, no model).
base::Result<std::vector<Observation>> recognize(std::span<const std::uint8_t> image,
                                                 const RecognitionRequest& request);

}  // namespace platform::textrecognition
