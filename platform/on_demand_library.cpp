#include "platform/on_demand_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

bool OnDemandLibrary::load() {
  std::call_once(once_, [this] {
    handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = ::dlerror();
      error_ = why ? why : soname_ + ": cannot be opened";
    }
  });
  return handle_ != nullptr;
}

void* OnDemandLibrary::function(const char* name) {
  void* f = load() ? ::dlsym(handle_, name) : nullptr;
  if (!f) {
    if (handle_)
      std::fprintf(stderr, "%s: no function %s\n", soname_.c_str(), name);
    else
      std::fprintf(stderr, "%s\n", error_.c_str());
    std::abort();
  }
  return f;
}

}  // namespace platform
