#include "napi/main_queue_pump.hpp"

#include <uv.h>

#include <mutex>

#include "platform/dispatch.hpp"

namespace napi {
namespace {

struct Pump {
  std::mutex m;  // guards `alive` against wake-ups racing the handles' close
  bool alive = false;
  napi_env env = nullptr;
  uv_async_t async{};
  uv_timer_t timer{};
  int open = 0;
  napi_async_cleanup_hook_handle hook = nullptr;
};

Pump& pump() {
  static Pump* p = new Pump();  // outlives static destruction: the loop may wake late
  return *p;
}

void runMainQueue();

void onTimer(uv_timer_t*) { runMainQueue(); }

void runMainQueue() {
  Pump& p = pump();
  platform::mainloop::drain();
  auto delay = platform::mainloop::nextTimerDelay();
  if (!delay) {
    uv_timer_stop(&p.timer);
    return;
  }
  // Round up so a timer never fires just before its item is due and spins.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*delay).count();
  uv_timer_start(&p.timer, onTimer, static_cast<uint64_t>(ms), 0);
}

void onAsync(uv_async_t*) { runMainQueue(); }

void onClosed(uv_handle_t*) {
  Pump& p = pump();
  if (--p.open == 0 && p.hook) {
    napi_remove_async_cleanup_hook(p.hook);
    p.hook = nullptr;
  }
}

void onTeardown(napi_async_cleanup_hook_handle handle, void*) {
  Pump& p = pump();
  platform::mainloop::setWakeHandler({});
  {
    std::lock_guard<std::mutex> lk(p.m);
    p.alive = false;
  }
  p.hook = handle;
  p.open = 2;
  uv_close(reinterpret_cast<uv_handle_t*>(&p.async), onClosed);
  uv_close(reinterpret_cast<uv_handle_t*>(&p.timer), onClosed);
}

}  // namespace

bool mainQueuePumpRunning() {
  Pump& p = pump();
  std::lock_guard<std::mutex> lk(p.m);
  return p.alive;
}

bool startMainQueuePump(napi_env env) {
  if (!platform::isMainThread()) return false;
  Pump& p = pump();
  {
    std::lock_guard<std::mutex> lk(p.m);
    if (p.alive) return p.env == env;
  }
  uv_loop_t* loop = nullptr;
  if (napi_get_uv_event_loop(env, &loop) != napi_ok || !loop) return false;
  if (uv_async_init(loop, &p.async, onAsync) != 0) return false;
  if (uv_timer_init(loop, &p.timer) != 0) {
    uv_close(reinterpret_cast<uv_handle_t*>(&p.async), nullptr);
    return false;
  }
  uv_unref(reinterpret_cast<uv_handle_t*>(&p.async));
  uv_unref(reinterpret_cast<uv_handle_t*>(&p.timer));
  if (napi_add_async_cleanup_hook(env, onTeardown, nullptr, nullptr) != napi_ok) {
    uv_close(reinterpret_cast<uv_handle_t*>(&p.async), nullptr);
    uv_close(reinterpret_cast<uv_handle_t*>(&p.timer), nullptr);
    return false;
  }
  {
    std::lock_guard<std::mutex> lk(p.m);
    p.alive = true;
    p.env = env;
  }
  platform::mainloop::setWakeHandler([] {
    Pump& q = pump();
    std::lock_guard<std::mutex> lk(q.m);
    if (q.alive) uv_async_send(&q.async);
  });
  // Work queued before the pump existed runs on the next loop turn.
  uv_async_send(&p.async);
  return true;
}

}  // namespace napi
