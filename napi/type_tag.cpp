#include "napi/type_tag.hpp"

#include "napi/values.hpp"

namespace napi {

bool tagObject(napi_env env, napi_value object, const TypeTag& tag) {
  napi_type_tag t{tag.lower, tag.upper};
  return napi_type_tag_object(env, object, &t) == napi_ok;
}

bool hasTypeTag(napi_env env, napi_value object, const TypeTag& tag) {
  if (!isType(env, object, napi_object) && !isType(env, object, napi_function)) return false;
  napi_type_tag t{tag.lower, tag.upper};
  bool result = false;
  return napi_check_object_type_tag(env, object, &t, &result) == napi_ok && result;
}

}  // namespace napi
