#pragma once
// Declares an add-on's two entry points: the Node-API version it needs and its
// registration. The `.node` target exports these two symbols and nothing else.
//
//   VEXA_NAPI_MODULE(8, Init)   // napi_value Init(napi_env env, napi_value exports)

#include <node_api.h>

#define VEXA_NAPI_MODULE(apiVersion, initFunction)                                            \
  extern "C" __attribute__((visibility("default"))) int32_t node_api_module_get_api_version_v1() { \
    return (apiVersion);                                                                      \
  }                                                                                           \
  extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(        \
      napi_env env, napi_value exports) {                                                     \
    return initFunction(env, exports);                                                        \
  }
