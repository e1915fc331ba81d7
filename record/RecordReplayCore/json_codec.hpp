#pragma once
// JSON decoding entry point shared by the recording value types: each type T
// declares `template <> base::Result<T> fromJson<T>(const Json&)` next to its
// definition, and `base::json::Value toJson(const T&)` for writing (key order is
// declaration order; the event log sorts keys when it writes).

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

namespace rr {

using Json = nlohmann::json;

template <typename T>
base::Result<T> fromJson(const Json& json);

}  // namespace rr
