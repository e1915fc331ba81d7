#include "platform/on_demand_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

bool OnDemandLibrary::load() {
  std::call_once(once_, [this] { handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL); });
  return handle_ != nullptr;
}

void* OnDemandLibrary::function(const char* name) {
  void* f = load() ? ::dlsym(handle_, name) : nullptr;
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", soname_.c_str(), handle_ ? (std::string("no function ") + name).c_str() : ::dlerror());
    std::abort();
  }
  return f;
}

}  // namespace platform
