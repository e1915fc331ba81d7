#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace rr::openssl {
namespace {

void* library = nullptr;

}  // namespace

bool load() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library these headers describe; its dependencies (libcrypto) come with it.
    const std::string name = "libssl.so." + std::to_string(OPENSSL_SHLIB_VERSION);
    library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  });
  return library != nullptr;
}

void* function(const char* name) {
  void* f = load() ? ::dlsym(library, name) : nullptr;
  if (!f) {
    std::fprintf(stderr, "OpenSSL has no %s: %s\n", name, library ? "the library is another version" : "libssl is not installed");
    std::abort();
  }
  return f;
}

}  // namespace rr::openssl
