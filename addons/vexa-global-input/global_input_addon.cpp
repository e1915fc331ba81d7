// vexa-global-input: global hotkeys and the recording of new hotkeys, over hotvane.
// This file only registers the exports and moves messages to script.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "hotvane/hotkey/guard.hpp"
#include "hotvane/hotkey/record.hpp"
#include "hotvane/platform/macos/supervisor.hpp"
#include "napi/binding_texts.hpp"
#include "napi/errors.hpp"
#include "napi/module.hpp"
#include "napi/status.hpp"
#include "napi/type_tag.hpp"
#include "napi/values.hpp"
#include "platform/event_tap/devices.hpp"
#include "platform/event_tap/event_tap.hpp"
#include "platform/event_tap/scripted_session.hpp"

namespace addons::global_input {
namespace {

namespace texts = napi::texts::global_input;
using namespace hotvane;

// Tests drive a scripted input session; otherwise the Linux keyboards are the input,
// taken while a binding or recording lives: its delivery thread holds one use, dropped
// after its supervisor reference, so the last one gone lets the keyboards go.
bool scriptedSession() {
  const char* v = std::getenv("VEXA_GLOBAL_INPUT_SCRIPTED");
  return v && std::string_view(v) == "1";
}
std::shared_ptr<platform::event_tap::devices::Use> takeKeyboards() {
  if (scriptedSession()) return nullptr;
  return std::make_shared<platform::event_tap::devices::Use>();
}

constexpr napi::TypeTag kBindingTag{0x6a1c3e0f2b7d4a51, 0x9e2f7c1d0a3b5e64};
constexpr napi::TypeTag kRecordingTag{0x2d5b8f3a6c1e4079, 0x47a9c0e3d2f1b865};

// One message on its way to script: an event object's fields.
struct ScriptEvent {
  std::string type;
  std::optional<double> heldForMs;
  std::optional<std::string> hotkey;
};

void callJs(napi_env env, napi_value callback, void*, void* data) {
  std::unique_ptr<ScriptEvent> event(static_cast<ScriptEvent*>(data));
  if (!env || !callback) return;  // shutting down
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return;
  napi_set_named_property(env, object, "type", napi::makeString(env, event->type));
  if (event->heldForMs) napi_set_named_property(env, object, "heldForMs", napi::makeDouble(env, *event->heldForMs));
  if (event->hotkey) napi_set_named_property(env, object, "hotkey", napi::makeString(env, *event->hotkey));
  napi_value undefined = napi::undefinedValue(env);
  const napi_status status = napi_call_function(env, undefined, callback, 1, &object, nullptr);
  if (status == napi_ok) return;
  napi_value exception = nullptr;
  if (status == napi_pending_exception && napi_get_and_clear_last_exception(env, &exception) == napi_ok) {
    napi_fatal_exception(env, exception);
    return;
  }
  if (napi_value error = napi::makeError(env, texts::kCallbackFailed, napi::statusName(status)))
    napi_fatal_exception(env, error);
}

// The script callback as an unreferenced thread-safe function with an unlimited queue.
// The host finalizes it when the environment is torn down, possibly while a delivery
// thread still holds it, so every use checks under a lock that it is still there.
class ScriptCallback {
 public:
  static std::shared_ptr<ScriptCallback> create(napi_env env, napi_value callback) {
    auto self = std::shared_ptr<ScriptCallback>(new ScriptCallback());
    auto* hold = new std::shared_ptr<ScriptCallback>(self);
    napi_value name = napi::makeString(env, "vexa-global-input");
    const napi_status status = napi_create_threadsafe_function(env, callback, nullptr, name, 0, 1, hold, finalize,
                                                               nullptr, callJs, &self->tsfn_);
    if (status != napi_ok) {
      delete hold;
      napi::throwStatus(env, status, texts::kThreadsafeFunctionFailed);
      return nullptr;
    }
    self->alive_ = true;
    napi_unref_threadsafe_function(env, self->tsfn_);
    return self;
  }

  // Queues one event unless the host is shutting down (then it is dropped).
  void post(ScriptEvent event) {
    std::lock_guard lock(mutex_);
    if (!alive_) return;
    auto* data = new ScriptEvent(std::move(event));
    if (napi_call_threadsafe_function(tsfn_, data, napi_tsfn_nonblocking) != napi_ok) delete data;
  }

  void release() {
    std::lock_guard lock(mutex_);
    if (!alive_) return;
    alive_ = false;
    napi_release_threadsafe_function(tsfn_, napi_tsfn_release);
  }

 private:
  ScriptCallback() = default;
  static void finalize(napi_env, void* data, void*) {
    auto* hold = static_cast<std::shared_ptr<ScriptCallback>*>(data);
    {
      std::lock_guard lock((*hold)->mutex_);
      (*hold)->alive_ = false;
    }
    delete hold;
  }

  std::mutex mutex_;
  bool alive_ = false;
  napi_threadsafe_function tsfn_ = nullptr;
};

template <typename Body>
void spawnDelivery(Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    std::fprintf(stderr, "%s\n", std::string(texts::kSpawnFailed).c_str());
    std::abort();
  }
}

bool throwUnwrap(napi_env env, std::string_view className) {
  std::string message(texts::kUnwrapPrefix);
  message += className;
  message += texts::kUnwrapSuffix;
  return napi::throwError(env, message, "InvalidArg");
}

template <typename T>
T* self(napi_env env, napi_callback_info info, const napi::TypeTag& tag, std::string_view className) {
  auto args = napi::callArgs(env, info, 0);
  if (!args) return nullptr;
  T* native = napi::unwrapTagged<T>(env, args->self, tag);
  if (!native) throwUnwrap(env, className);
  return native;
}

// ---- HotkeyBinding ----

struct BindingState {
  struct Live {
    std::unique_ptr<ControlChannel::Sender> control;
    std::shared_ptr<BindingMailbox::Guard> guard;
    TapStatus status;
  };
  std::optional<Live> live;
};

napi_value BindingConstructor(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 3);
  if (!args) return nullptr;
  const auto hotkeyText = napi::toString(env, args->values[0]);
  if (!hotkeyText) return napi::throwError(env, texts::kNotAString, "StringExpected"), nullptr;
  const auto suppression = napi::toString(env, args->values[1]);
  if (!suppression) {
    return napi::throwError(env, std::string(texts::kSuppressionConversion) + std::string(texts::kNotAString),
                            "StringExpected"),
           nullptr;
  }
  if (*suppression != "swallow" && *suppression != "pass") {
    return napi::throwError(env,
                            std::string(texts::kSuppressionVariantPrefix) + *suppression +
                                std::string(texts::kSuppressionVariantSuffix),
                            "InvalidArg"),
           nullptr;
  }
  auto callback = ScriptCallback::create(env, args->values[2]);
  if (!callback) return nullptr;
  auto parsed = parse_hotkey(*hotkeyText);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    callback->release();
    return napi::throwError(env, *error, "GenericFailure"), nullptr;
  }

  auto keyboards = takeKeyboards();
  auto [control, controlRx] = ControlChannel::make();
  auto box = BindingMailbox::make();
  auto supervisor = register_listener(Registration{
      std::make_unique<BindingListener>(std::get<Hotkey>(parsed), *suppression == "pass", std::move(controlRx),
                                        std::move(box.sender)),
      box.guard});
  auto state = std::make_unique<BindingState>();
  state->live = BindingState::Live{std::move(control), box.guard, supervisor->status()};

  spawnDelivery([callback, receiver = std::shared_ptr<BindingMailbox::Receiver>(std::move(box.receiver)),
                 supervisor = std::move(supervisor), keyboards = std::move(keyboards)]() mutable {
    while (auto m = receiver->wait()) {
      if (m->kind == BindingMessage::Kind::Down) {
        callback->post({"down", std::nullopt, std::nullopt});
      } else {
        const double ms = (static_cast<double>(m->heldSeconds) + m->heldNanos / 1e9) * 1000.0;
        callback->post({"up", ms, std::nullopt});
      }
    }
    callback->release();
    supervisor.reset();
    keyboards.reset();
  });

  if (!napi::wrapTagged(env, args->self, state.release(), kBindingTag)) {
    return napi::throwError(env, "Failed to wrap HotkeyBinding", "GenericFailure"), nullptr;
  }
  return args->self;
}

napi_value BindingStop(napi_env env, napi_callback_info info) {
  auto* state = self<BindingState>(env, info, kBindingTag, "HotkeyBinding");
  if (!state) return nullptr;
  state->live.reset();
  return napi::undefinedValue(env);
}

napi_value sendControl(napi_env env, napi_callback_info info, bool enabled) {
  auto* state = self<BindingState>(env, info, kBindingTag, "HotkeyBinding");
  if (!state) return nullptr;
  if (!state->live) return napi::throwError(env, texts::kBindingStopped, "GenericFailure"), nullptr;
  state->live->control->send(enabled);
  return napi::undefinedValue(env);
}
napi_value BindingPause(napi_env env, napi_callback_info info) { return sendControl(env, info, false); }
napi_value BindingResume(napi_env env, napi_callback_info info) { return sendControl(env, info, true); }

napi_value BindingStatus(napi_env env, napi_callback_info info) {
  auto* state = self<BindingState>(env, info, kBindingTag, "HotkeyBinding");
  if (!state) return nullptr;
  if (!state->live) return napi::throwError(env, texts::kBindingStopped, "GenericFailure"), nullptr;
  return napi::makeString(env, statusText(state->live->status->load()));
}

// ---- Recording ----

struct RecordingState {
  struct Live {
    std::shared_ptr<RecordingMailbox::Guard> guard;
    TapStatus status;
    CountedFlag counted;
  };
  std::optional<Live> live;

  void end() {
    if (!live) return;
    uncount(live->counted);
    live.reset();
  }
  ~RecordingState() { end(); }
};

napi_value RecordingConstructor(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  if (!args) return nullptr;
  auto callback = ScriptCallback::create(env, args->values[0]);
  if (!callback) return nullptr;
  auto keyboards = takeKeyboards();
  ++active_recordings();
  auto counted = std::make_shared<std::atomic<bool>>(true);
  auto box = RecordingMailbox::make();
  auto supervisor = register_listener(
      Registration{std::make_unique<RecordingListener>(counted, std::move(box.sender)), box.guard});
  auto state = std::make_unique<RecordingState>();
  state->live = RecordingState::Live{box.guard, supervisor->status(), counted};

  spawnDelivery([callback, receiver = std::shared_ptr<RecordingMailbox::Receiver>(std::move(box.receiver)),
                 supervisor = std::move(supervisor), keyboards = std::move(keyboards)]() mutable {
    while (auto m = receiver->wait()) {
      switch (m->kind) {
        case RecordingMessage::Kind::Candidate: callback->post({"candidate", std::nullopt, format_hotkey(m->hotkey)}); break;
        case RecordingMessage::Kind::Recorded: callback->post({"recorded", std::nullopt, format_hotkey(m->hotkey)}); break;
        case RecordingMessage::Kind::Cancelled: callback->post({"cancelled", std::nullopt, std::nullopt}); break;
      }
    }
    callback->release();
    supervisor.reset();
    keyboards.reset();
  });

  if (!napi::wrapTagged(env, args->self, state.release(), kRecordingTag)) {
    return napi::throwError(env, "Failed to wrap Recording", "GenericFailure"), nullptr;
  }
  return args->self;
}

napi_value RecordingCancel(napi_env env, napi_callback_info info) {
  auto* state = self<RecordingState>(env, info, kRecordingTag, "Recording");
  if (!state) return nullptr;
  state->end();
  return napi::undefinedValue(env);
}

napi_value RecordingStatus(napi_env env, napi_callback_info info) {
  auto* state = self<RecordingState>(env, info, kRecordingTag, "Recording");
  if (!state) return nullptr;
  if (!state->live) return napi::throwError(env, texts::kRecordingEnded, "GenericFailure"), nullptr;
  return napi::makeString(env, statusText(state->live->status->load()));
}

napi_value RefreshPermissions(napi_env env, napi_callback_info) {
  refresh_permissions();
  if (!scriptedSession()) platform::event_tap::devices::retry();  // access may have been granted since
  return napi::undefinedValue(env);
}

// ---- the scripted session, for tests only ----

napi_value ScriptedSetTrusted(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  if (!args) return nullptr;
  platform::event_tap::scripted::setTrusted(napi::toBool(env, args->values[0]).value_or(false));
  return napi::undefinedValue(env);
}

// post(type, keycode, flags, repeat) -> true when swallowed.
napi_value ScriptedPost(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 4);
  if (!args) return nullptr;
  platform::event_tap::Event e;
  e.type = static_cast<platform::event_tap::EventType>(napi::toUint32(env, args->values[0]).value_or(0));
  e.keycode = napi::toInt64(env, args->values[1]).value_or(0);
  e.flags = static_cast<std::uint64_t>(napi::toDouble(env, args->values[2]).value_or(0));
  e.autorepeat = napi::toBool(env, args->values[3]).value_or(false) ? 1 : 0;
  return napi::makeBool(env, platform::event_tap::scripted::post(e).swallowed);
}

napi_value ScriptedThreads(napi_env env, napi_callback_info) {
  return napi::makeInt32(env, supervisor_threads_running());
}

// ---- registration ----

napi_value stringEnum(napi_env env, std::initializer_list<std::pair<const char*, const char*>> members) {
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return nullptr;
  for (const auto& [name, value] : members) napi_set_named_property(env, object, name, napi::makeString(env, value));
  napi_object_freeze(env, object);
  return object;
}

bool defineClass(napi_env env, napi_value exports, const char* name, napi_callback constructor,
                 std::initializer_list<std::pair<const char*, napi_callback>> methods) {
  std::vector<napi_property_descriptor> props;
  for (const auto& [method, cb] : methods)
    props.push_back({method, nullptr, cb, nullptr, nullptr, nullptr, napi_default_method, nullptr});
  napi_value cls = nullptr;
  const napi_status status =
      napi_define_class(env, name, NAPI_AUTO_LENGTH, constructor, nullptr, props.size(), props.data(), &cls);
  if (status != napi_ok) return napi::throwStatus(env, status, std::string("Failed to register class `") + name + "`");
  return napi_set_named_property(env, exports, name, cls) == napi_ok;
}

napi_value Init(napi_env env, napi_value exports) {
  napi_set_named_property(env, exports, "Suppression", stringEnum(env, {{"Swallow", "swallow"}, {"Pass", "pass"}}));
  napi_set_named_property(
      env, exports, "HotkeyStatus",
      stringEnum(env, {{"Running", "running"}, {"Silent", "silent"}, {"Cooldown", "cooldown"}}));
  if (napi::defineFunctions(env, exports, {{"refreshPermissions", RefreshPermissions}}) != napi_ok) {
    napi::throwError(env, texts::kRegisterRefreshFailed, "GenericFailure");
    return nullptr;
  }
  if (!defineClass(env, exports, "Recording", RecordingConstructor,
                   {{"cancel", RecordingCancel}, {"status", RecordingStatus}}))
    return nullptr;
  if (!defineClass(env, exports, "HotkeyBinding", BindingConstructor,
                   {{"stop", BindingStop}, {"pause", BindingPause}, {"resume", BindingResume}, {"status", BindingStatus}}))
    return nullptr;

  // The scripted input session stands in for the desktop's; tests drive it through here.
  if (scriptedSession()) {
    napi_value hooks = nullptr;
    napi_create_object(env, &hooks);
    napi::defineFunctions(env, hooks,
                          {{"setTrusted", ScriptedSetTrusted}, {"post", ScriptedPost}, {"threads", ScriptedThreads}});
    napi_set_named_property(env, exports, "__scripted", hooks);
  }
  return exports;
}

}  // namespace
}  // namespace addons::global_input

VEXA_NAPI_MODULE(8, addons::global_input::Init)
