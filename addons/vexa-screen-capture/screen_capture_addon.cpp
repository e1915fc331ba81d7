// The vexa-screen-capture add-on: available() and captureRect(options), which checks its
// options and resolves window handles on the script thread, then captures on a host
// worker thread.
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "napi/async_work.hpp"
#include "napi/errors.hpp"
#include "napi/module.hpp"
#include "napi/options.hpp"
#include "napi/status.hpp"
#include "napi/values.hpp"
#include "platform/dispatch.hpp"
#include "vexa-screen-capture/screen_capture.hpp"

namespace addons::screen_capture {
namespace {

namespace opt = napi::options;

struct CaptureTask {
  CaptureRequest request;
  std::vector<std::uint32_t> windowNumbers;
  std::optional<base::Result<CaptureResult>> outcome;
};

napi_value Available(napi_env env, napi_callback_info) {
  return napi::makeBool(env, chooseCaptureBackend() == CaptureBackend::ScreenCaptureKit);
}

// Hands the bytes to a Buffer without a copy; copies when the host refuses external buffers.
napi_value dataBuffer(napi_env env, std::vector<std::uint8_t>&& bytes) {
  auto* block = new std::vector<std::uint8_t>(std::move(bytes));
  napi_value buffer = nullptr;
  napi_status s = napi_create_external_buffer(
      env, block->size(), block->data(),
      [](napi_env, void*, void* hint) { delete static_cast<std::vector<std::uint8_t>*>(hint); }, block, &buffer);
  if (s == napi_ok) return buffer;
  if (s == napi_no_external_buffers_allowed) {
    void* copy = nullptr;
    s = napi_create_buffer_copy(env, block->size(), block->data(), &copy, &buffer);
  }
  delete block;
  if (s != napi_ok) return napi::throwStatus(env, s, "Failed to create the data Buffer"), nullptr;
  return buffer;
}

napi_value CaptureRect(napi_env env, napi_callback_info info) {
  auto args = opt::arguments(env, info, 1);
  if (!args) return nullptr;

  opt::Reader r(env, (*args)[0], kOptionsType);
  CaptureRequest q;
  auto displayId = r.requiredUint32("displayId");
  if (!displayId) return nullptr;
  auto x = r.requiredInt32("x");
  if (!x) return nullptr;
  auto y = r.requiredInt32("y");
  if (!y) return nullptr;
  auto width = r.requiredUint32("width");
  if (!width) return nullptr;
  auto height = r.requiredUint32("height");
  if (!height) return nullptr;
  auto displayWidth = r.requiredUint32("displayWidth");
  if (!displayWidth) return nullptr;
  auto displayHeight = r.requiredUint32("displayHeight");
  if (!displayHeight) return nullptr;
  auto scale = r.requiredDouble("scaleFactor");
  if (!scale) return nullptr;
  auto originX = r.requiredDouble("originX");
  if (!originX) return nullptr;
  auto originY = r.requiredDouble("originY");
  if (!originY) return nullptr;
  auto handles = r.optionalBufferArray("excludeHandles");
  if (r.failed()) return nullptr;
  q = CaptureRequest{*displayId, *x, *y, *width, *height, *displayWidth, *displayHeight, *scale, *originX, *originY};

  if (auto message = checkRequest(q)) return napi::throwError(env, *message, "GenericFailure"), nullptr;

  std::vector<std::pair<const std::uint8_t*, std::size_t>> views;
  if (handles)
    for (const auto& h : *handles) views.emplace_back(h.data(), h.size());
  auto pointers = handlePointers(views);
  handles.reset();  // only the window numbers travel to the worker

  auto task = std::make_shared<CaptureTask>();
  task->request = q;
  if (!pointers.empty() && chooseCaptureBackend() == CaptureBackend::ScreenCaptureKit) {
    if (!platform::isMainThread()) return napi::throwError(env, kNotMainThread, "GenericFailure"), nullptr;
    task->windowNumbers = resolveWindowNumbers(pointers);
  }
  return napi::queuePromiseWork(
      env, "captureRect",
      {[task] {
         try {
           task->outcome = executeCapture(task->request, task->windowNumbers);
         } catch (const std::exception& e) {  // nothing may escape into the host's thread
           task->outcome = base::Result<CaptureResult>(base::fail(std::string("readback failed: ") + e.what()));
         }
       },
       [task](napi_env e, napi::Deferred& deferred) {
         auto& outcome = *task->outcome;
         if (!outcome.ok()) {
           deferred.reject(e, napi::makeError(e, outcome.error(), "GenericFailure"));
           return;
         }
         CaptureResult& result = outcome.value();
         napi_value o = nullptr;
         if (napi_create_object(e, &o) != napi_ok ||
             !napi::setProperty(e, o, "width", napi::makeUint32(e, result.width)) ||
             !napi::setProperty(e, o, "height", napi::makeUint32(e, result.height)) ||
             !napi::setProperty(e, o, "data", dataBuffer(e, std::move(result.data))))
           return;  // raised as an exception; the helper rejects the Promise
         deferred.resolve(e, o);
       }});
}

napi_value Init(napi_env env, napi_value exports) {
  if (!opt::exportFunction(env, exports, "available", "available", Available) ||
      !opt::exportFunction(env, exports, "captureRect", "capture_rect", CaptureRect))
    return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::screen_capture

VEXA_NAPI_MODULE(8, addons::screen_capture::Init)
