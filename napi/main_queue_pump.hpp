#pragma once
// Runs the process's main dispatch queue from Node's event loop: a libuv async handle
// wakes on new main-queue work, a libuv timer waits for the next delayed item. Without it
// timers and work posted to the main queue never run inside Node.
//
// One pump per process, bound to the env of the main thread; the handles do not keep the
// loop alive and are closed when that env is torn down.

#include <node_api.h>

namespace napi {

// Starts the pump on the env's loop. True when it runs (also when it already ran for this
// env); false off the main thread, for a second env, or when libuv refused.
bool startMainQueuePump(napi_env env);
// True while a pump is installed.
bool mainQueuePumpRunning();

}  // namespace napi
