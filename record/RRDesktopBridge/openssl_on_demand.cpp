#include "RRDesktopBridge/openssl_on_demand.hpp"

#include <openssl/opensslv.h>

#include <string>

namespace rr::openssl {

platform::OnDemandLibrary& library() {
  // The library these headers describe; its dependencies (libcrypto) come with it.
  static platform::OnDemandLibrary ssl("libssl.so." + std::to_string(OPENSSL_SHLIB_VERSION));
  return ssl;
}

}  // namespace rr::openssl
