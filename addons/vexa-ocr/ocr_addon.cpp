// The vexa-ocr add-on: available() and recognizeText(options), which checks its options on
// the script thread and recognises on a host worker thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "napi/async_work.hpp"
#include "napi/errors.hpp"
#include "napi/module.hpp"
#include "napi/options.hpp"
#include "napi/status.hpp"
#include "napi/values.hpp"
#include "vexa-ocr/ocr.hpp"

namespace addons::ocr {
namespace {

namespace opt = napi::options;

struct RecognizeTask {
  std::vector<std::uint8_t> image;
  std::vector<std::string> languages;
  bool correctLanguage = true;
  std::optional<base::Result<RecognizeResult>> outcome;
};

napi_value Available(napi_env env, napi_callback_info) {
  return napi::makeBool(env, !platform::textrecognition::supportedLanguages().empty());
}

napi_value lineObject(napi_env env, const RecognizedLine& l) {
  napi_value o = nullptr;
  if (napi_create_object(env, &o) != napi_ok) return nullptr;
  if (!napi::setProperty(env, o, "text", napi::makeString(env, l.text)) ||
      !napi::setProperty(env, o, "confidence", napi::makeDouble(env, l.confidence)) ||
      !napi::setProperty(env, o, "x", napi::makeDouble(env, l.x)) ||
      !napi::setProperty(env, o, "y", napi::makeDouble(env, l.y)) ||
      !napi::setProperty(env, o, "width", napi::makeDouble(env, l.width)) ||
      !napi::setProperty(env, o, "height", napi::makeDouble(env, l.height)))
    return nullptr;
  return o;
}

// The result object, or null after throwing.
napi_value resultObject(napi_env env, const RecognizeResult& r) {
  napi_value lines = nullptr;
  napi_status s = napi_create_array_with_length(env, r.lines.size(), &lines);
  if (s != napi_ok) return napi::throwStatus(env, s, "Failed to create the lines array"), nullptr;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    napi_value line = lineObject(env, r.lines[i]);
    s = line ? napi_set_element(env, lines, static_cast<std::uint32_t>(i), line) : napi_generic_failure;
    if (s != napi_ok)
      return napi::throwStatus(env, s, "Failed to set element with index `" + std::to_string(i) + "`"), nullptr;
  }
  napi_value o = nullptr;
  s = napi_create_object(env, &o);
  if (s != napi_ok || !napi::setProperty(env, o, "lines", lines) ||
      !napi::setProperty(env, o, "language", napi::makeString(env, r.language)))
    return napi::throwStatus(env, s == napi_ok ? napi_generic_failure : s, "Failed to create the result object"),
           nullptr;
  return o;
}

napi_value RecognizeText(napi_env env, napi_callback_info info) {
  auto args = opt::arguments(env, info, 1);
  if (!args) return nullptr;

  opt::Reader r(env, (*args)[0], kOptionsType);
  auto image = r.requiredBuffer("image");
  if (!image) return nullptr;
  auto languages = r.optionalStringArray("languages");
  if (r.failed()) return nullptr;
  auto correct = r.optionalBool("correctLanguage");
  if (r.failed()) return nullptr;

  if (auto message = checkOptions(image->size(), languages))
    return napi::throwError(env, *message, "GenericFailure"), nullptr;

  auto task = std::make_shared<RecognizeTask>();
  task->image.assign(image->data(), image->data() + image->size());
  image.reset();  // the caller's Buffer is free once copied
  task->languages = languages ? std::move(*languages) : std::vector<std::string>{"zh-Hans", "en-US"};
  task->correctLanguage = correct.value_or(true);
  return napi::queuePromiseWork(
      env, "recognizeText",
      {[task] {
         try {
           task->outcome = executeRecognition(task->image, task->languages, task->correctLanguage);
         } catch (const std::exception& e) {  // nothing may escape into the host's thread
           task->outcome = base::Result<RecognizeResult>(base::fail(std::string(kRequestFailedPrefix) + e.what()));
         }
         task->image = {};
       },
       [task](napi_env e, napi::Deferred& deferred) {
         const auto& outcome = *task->outcome;
         if (!outcome.ok()) {
           deferred.reject(e, napi::makeError(e, outcome.error(), "GenericFailure"));
           return;
         }
         napi_value result = resultObject(e, outcome.value());
         if (result) deferred.resolve(e, result);
         // A result that cannot be built is raised as an exception; the Promise rejects too.
       }});
}

napi_value Init(napi_env env, napi_value exports) {
  if (!opt::exportFunction(env, exports, "available", "available", Available) ||
      !opt::exportFunction(env, exports, "recognizeText", "recognize_text", RecognizeText))
    return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::ocr

VEXA_NAPI_MODULE(8, addons::ocr::Init)
