// The vexa-file-manager-selection add-on: foregroundFileManager(), captureSelection(fg,
// maxItems, onPressDone) and the class FileManagerForeground. Arguments are converted on
// the script thread before anything is queued; desktop failures come back in the result.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "napi/async_work.hpp"
#include "napi/errors.hpp"
#include "napi/module.hpp"
#include "napi/options.hpp"
#include "napi/status.hpp"
#include "napi/type_tag.hpp"
#include "napi/values.hpp"
#include "platform/desktop/atspi/atspi_file_manager.hpp"
#include "platform/desktop/file_manager_model.hpp"
#include "platform/desktop/x11/x11_clipboard.hpp"
#include "platform/desktop/x11/x11_window_keys.hpp"
#include "platform/desktop/x11/x11_workspace.hpp"
#include "vexa-file-manager-selection/macos.hpp"

namespace addons::file_manager_selection {
namespace {

namespace opt = napi::options;
using platform::desktop::FileManagerDesktop;

constexpr napi::TypeTag kForegroundTag{0x6d8f1c2a4b3e5d70ULL, 0x91a7c3e5f0b2d4c6ULL};
constexpr const char* kClassName = "FileManagerForeground";
constexpr const char* kModelVariable = "VEXA_FILE_MANAGER_MODEL";

// The desktop without a file manager: nothing is frontmost, no application answers.
class NoFileManager final : public FileManagerDesktop, public platform::desktop::Pasteboard {
 public:
  std::optional<platform::desktop::FrontmostApplication> frontmostApplication() override { return std::nullopt; }
  std::optional<platform::desktop::FmElement> applicationElement(int32_t) override { return std::nullopt; }
  platform::desktop::FmAttribute copyAttribute(platform::desktop::FmElement, std::string_view) override { return {}; }
  bool performAction(platform::desktop::FmElement, std::string_view) override { return false; }
  Pasteboard& pasteboard() override { return *this; }
  bool pathExists(const std::string&) override { return false; }
  int64_t changeCount() override { return 0; }
  std::optional<std::vector<platform::desktop::PasteboardItem>> items() override { return std::nullopt; }
  void clearContents() override {}
  void writeObjects(const std::vector<platform::desktop::PasteboardItem>&) override {}
};

// The live desktop: the frontmost application of the X server, the X clipboard, and the
// file manager on the accessibility bus, reached on first use from a capture's thread
// (starting the bus can take a moment; the foreground test does not need it).
class LiveDesktop final : public FileManagerDesktop {
 public:
  explicit LiveDesktop(std::unique_ptr<platform::desktop::x11::X11Clipboard> clipboard)
      : clipboard_(std::move(clipboard)) {}

  std::optional<platform::desktop::FrontmostApplication> frontmostApplication() override {
    auto app = workspace_.frontmostApplication();
    if (!app) return std::nullopt;
    return platform::desktop::FrontmostApplication{app->pid, app->bundleIdentifier};
  }
  std::optional<platform::desktop::FmElement> applicationElement(int32_t pid) override {
    auto* b = bus();
    return b ? b->applicationElement(pid) : std::nullopt;
  }
  platform::desktop::FmAttribute copyAttribute(platform::desktop::FmElement e, std::string_view name) override {
    auto* b = bus();
    return b ? b->copyAttribute(e, name) : platform::desktop::FmAttribute{};
  }
  bool performAction(platform::desktop::FmElement e, std::string_view action) override {
    auto* b = bus();
    return b && b->performAction(e, action);
  }
  platform::desktop::Pasteboard& pasteboard() override { return *clipboard_; }
  bool pathExists(const std::string& path) override {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
  // What a capture put back is served by this process; it goes to the session's clipboard
  // manager before the process ends.
  void handOffClipboard() { clipboard_->handOff(); }

 private:
  platform::desktop::AtspiFileManager* bus() {
    std::call_once(connected_, [this] {
      bus_ = platform::desktop::AtspiFileManager::connect(
          [this] { return frontmostApplication(); }, *clipboard_,
          [](const platform::desktop::AtspiFileManager::MenuWindow& w) {
            return platform::desktop::x11::sendEscapeKey({w.pid, w.frame, w.title});
          });
    });
    return bus_.get();
  }

  platform::desktop::x11::X11Workspace workspace_;
  std::unique_ptr<platform::desktop::x11::X11Clipboard> clipboard_;
  std::once_flag connected_;
  std::unique_ptr<platform::desktop::AtspiFileManager> bus_;
};

std::atomic<LiveDesktop*> liveDesktop{nullptr};

// At exit, also by process.exit(), which runs no environment cleanup.
void handOffClipboard() {
  if (LiveDesktop* live = liveDesktop.load()) live->handOffClipboard();
}

// One desktop per process, shared by every environment (worker threads included), never
// destroyed: a capture may still run while the process exits.
FileManagerDesktop& desktop() {
  static FileManagerDesktop* instance = []() -> FileManagerDesktop* {
    if (const char* path = std::getenv(kModelVariable); path && *path) {
      auto model = platform::desktop::FileManagerModel::loadFile(path);
      if (model.ok()) return model.value().release();
    }
    if (auto clipboard = platform::desktop::x11::X11Clipboard::open()) {
      auto* live = new LiveDesktop(std::move(clipboard));
      liveDesktop = live;
      std::atexit(handOffClipboard);
      return live;
    }
    return new NoFileManager();
  }();
  return *instance;
}

struct InstanceData {
  napi_ref constructor = nullptr;
  bool constructing = false;
};

InstanceData* instanceData(napi_env env) { return napi::instanceData<InstanceData>(env); }

// The instance's record, or null after throwing the binding layer's text.
macos::Foreground* recover(napi_env env, napi_value value) {
  if (auto* fg = napi::unwrapTagged<macos::Foreground>(env, value, kForegroundTag)) return fg;
  void* other = nullptr;
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) == napi_ok && type == napi_object && napi_unwrap(env, value, &other) == napi_ok)
    napi::throwError(env, "Value is not an instance of class `FileManagerForeground`", "InvalidArg");
  else
    napi::throwError(env, "Failed to recover `FileManagerForeground` type from napi value", "InvalidArg");
  return nullptr;
}

napi_value Constructor(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  if (napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr) != napi_ok) return nullptr;
  InstanceData* data = instanceData(env);
  if (!data || !data->constructing)
    return napi::throwError(env, "Class contains no `constructor`, can not new it!", "GenericFailure"), nullptr;
  return self;
}

napi_value thisRecordGetter(napi_env env, napi_callback_info info, bool deadline) {
  napi_value self = nullptr;
  napi_status s = napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
  if (s != napi_ok) return napi::throwStatus(env, s, opt::kFailedToInitialize), nullptr;
  auto* fg = recover(env, self);
  if (!fg) return nullptr;
  return deadline ? napi::makeUint32(env, fg->readDeadlineMs) : napi::makeBool(env, fg->needsKeylessPresent);
}

napi_value ReadDeadlineMs(napi_env env, napi_callback_info info) { return thisRecordGetter(env, info, true); }
napi_value NeedsKeylessPresent(napi_env env, napi_callback_info info) { return thisRecordGetter(env, info, false); }

napi_value ForegroundFileManager(napi_env env, napi_callback_info) {
  napi_value null = nullptr;
  napi_get_null(env, &null);
  auto found = macos::foregroundFileManager(desktop());
  InstanceData* data = instanceData(env);
  napi_value ctor = nullptr;
  if (!found || !data || napi_get_reference_value(env, data->constructor, &ctor) != napi_ok || !ctor) return null;
  napi_value object = nullptr;
  data->constructing = true;
  napi_status s = napi_new_instance(env, ctor, 0, nullptr, &object);
  data->constructing = false;
  if (s != napi_ok) return napi::throwStatus(env, s, "Failed to create `FileManagerForeground`"), nullptr;
  auto* record = new macos::Foreground(*found);
  if (!napi::wrapTagged(env, object, record, kForegroundTag)) {
    delete record;
    return napi::throwError(env, "Failed to wrap `FileManagerForeground`", "GenericFailure"), nullptr;
  }
  return object;
}

struct CaptureTask {
  int32_t pid = 0;
  uint32_t maxItems = 0;
  napi_threadsafe_function pressDone = nullptr;
  macos::CapturedSelection result;
  std::atomic<bool> posted{false};
  // Script thread only: the notice ran; a result built before it waits for it.
  bool delivered = false;
  std::optional<napi::Deferred> waiting;
  napi_ref waitingValue = nullptr;
};
using TaskHolder = std::shared_ptr<CaptureTask>;

void callPressDone(napi_env env, napi_value fn, void*, void* data) {
  std::unique_ptr<TaskHolder> holder(static_cast<TaskHolder*>(data));
  if (!env || !fn) return;  // torn down: the notice is dropped
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  napi_value ignored = nullptr;
  if (napi_call_function(env, undefined, fn, 0, nullptr, &ignored) == napi_pending_exception ||
      napi::isExceptionPending(env)) {
    napi_value error = nullptr;
    if (napi_get_and_clear_last_exception(env, &error) == napi_ok) napi_fatal_exception(env, error);
  }
  // The Promise settles after the press notice, never before it.
  CaptureTask& task = **holder;
  task.delivered = true;
  if (task.waiting) {
    napi_value value = nullptr;
    napi_get_reference_value(env, task.waitingValue, &value);
    task.waiting->resolve(env, value);
    task.waiting.reset();
    napi_delete_reference(env, task.waitingValue);
    task.waitingValue = nullptr;
  }
}

napi_value CaptureSelection(napi_env env, napi_callback_info info) {
  auto args = opt::arguments(env, info, 3);
  if (!args) return nullptr;
  const auto& argv = *args;

  auto* fg = recover(env, argv[0]);
  if (!fg) return nullptr;
  auto maxItems = opt::toUint32(env, argv[1]);
  if (!maxItems) return opt::throwFailure(env, maxItems.failure), nullptr;

  auto task = std::make_shared<CaptureTask>();
  task->pid = fg->pid;
  task->maxItems = *maxItems.value;
  napi_value name = napi::makeString(env, "onPressDone");
  napi_status s = napi_create_threadsafe_function(env, argv[2], nullptr, name, 0, 1, nullptr, nullptr, nullptr,
                                                  callPressDone, &task->pressDone);
  if (s != napi_ok) return napi::throwStatus(env, s, "Failed to create threadsafe function"), nullptr;

  napi_value promise = napi::queuePromiseWork(
      env, "captureSelection",
      {[task] {
         auto notify = [&] {
           auto* holder = new TaskHolder(task);
           if (napi_call_threadsafe_function(task->pressDone, holder, napi_tsfn_nonblocking) == napi_ok)
             task->posted = true;
           else
             delete holder;  // the handle is closing: the notice is dropped
         };
         task->result = macos::captureSelection(desktop(), task->pid, task->maxItems, notify);
       },
       [task](napi_env e, napi::Deferred& deferred) {
         napi_release_threadsafe_function(task->pressDone, napi_tsfn_release);
         task->pressDone = nullptr;
         napi_value o = nullptr;
         napi_value paths = nullptr;
         napi_status st = napi_create_object(e, &o);
         if (st == napi_ok) st = napi_create_array_with_length(e, task->result.paths.size(), &paths);
         for (std::size_t i = 0; st == napi_ok && i < task->result.paths.size(); ++i) {
           napi_value p = napi::makeString(e, task->result.paths[i]);
           st = p ? napi_set_element(e, paths, static_cast<uint32_t>(i), p) : napi_generic_failure;
         }
         if (st == napi_ok) st = napi_set_named_property(e, o, "paths", paths);
         if (st == napi_ok && task->result.folder)
           st = napi_set_named_property(e, o, "folder", napi::makeString(e, *task->result.folder));
         if (st == napi_ok) st = napi_set_named_property(e, o, "diag", napi::makeString(e, task->result.diag));
         if (st != napi_ok) {
           napi_value ignored = nullptr;
           napi_get_and_clear_last_exception(e, &ignored);
           deferred.reject(e, napi::makeError(e, "Failed to build the captured selection", napi::statusName(st)));
           return;
         }
         if (task->posted && !task->delivered && napi_create_reference(e, o, 1, &task->waitingValue) == napi_ok) {
           task->waiting.emplace(std::move(deferred));
           return;
         }
         deferred.resolve(e, o);
       }});
  if (!promise && task->pressDone) {
    napi_release_threadsafe_function(task->pressDone, napi_tsfn_abort);
    task->pressDone = nullptr;
  }
  return promise;
}

napi_value Init(napi_env env, napi_value exports) {
  auto* data = new InstanceData();
  if (napi_set_instance_data(
          env, data,
          [](napi_env e, void* d, void*) {
            auto* p = static_cast<InstanceData*>(d);
            if (p->constructor) napi_delete_reference(e, p->constructor);
            delete p;
          },
          nullptr) != napi_ok) {
    delete data;
    return napi::throwError(env, "Failed to set instance data", "GenericFailure"), nullptr;
  }
  napi_property_descriptor props[] = {
      {"readDeadlineMs", nullptr, nullptr, ReadDeadlineMs, nullptr, nullptr, napi_default, nullptr},
      {"needsKeylessPresent", nullptr, nullptr, NeedsKeylessPresent, nullptr, nullptr, napi_default, nullptr},
  };
  napi_value cls = nullptr;
  napi_status s = napi_define_class(env, kClassName, NAPI_AUTO_LENGTH, Constructor, nullptr, 2, props, &cls);
  if (s == napi_ok) s = napi_create_reference(env, cls, 1, &data->constructor);
  if (s == napi_ok) s = napi_set_named_property(env, exports, kClassName, cls);
  if (s != napi_ok) return napi::throwStatus(env, s, "Failed to register class `FileManagerForeground`"), nullptr;
  if (!opt::exportFunction(env, exports, "captureSelection", "capture_selection", CaptureSelection) ||
      !opt::exportFunction(env, exports, "foregroundFileManager", "foreground_file_manager", ForegroundFileManager))
    return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::file_manager_selection

VEXA_NAPI_MODULE(8, addons::file_manager_selection::Init)
