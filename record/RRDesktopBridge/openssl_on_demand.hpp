#pragma once
// OpenSSL loaded when the first secure connection is made instead of when the program
// starts: mapping and relocating libssl and libcrypto was half of recbridge-mcp's start-up,
// and most runs never speak TLS. Include it after the OpenSSL headers and before Boost's
// SSL headers, in the one file that speaks TLS: every OpenSSL function called from there
// on goes through a pointer looked up in the loaded library on its first call. Call
// openssl::load() before making a context; a function called without the library stops
// the program.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/on_demand_library.hpp"

namespace rr::openssl {

// libssl, with libcrypto beside it.
platform::OnDemandLibrary& library();
// Opens it once; false when it cannot be opened.
inline bool load() { return library().load(); }

}  // namespace rr::openssl

// What Boost.Asio's SSL layer and Beast call.
#define VEXA_OPENSSL_FUNCTIONS(X)                                                                                     \
  X(BIO_ctrl) X(BIO_ctrl_pending) X(BIO_free) X(BIO_new_bio_pair) X(BIO_read) X(BIO_write) X(CRYPTO_free)             \
  X(ERR_clear_error) X(ERR_get_error) X(ERR_reason_error_string) X(SSL_CTX_ctrl) X(SSL_CTX_free)                      \
  X(SSL_CTX_get_default_passwd_cb_userdata) X(SSL_CTX_get_ex_data) X(SSL_CTX_get_verify_callback) X(SSL_CTX_new)      \
  X(SSL_CTX_set_default_passwd_cb_userdata) X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_set_ex_data)                \
  X(SSL_CTX_set_options) X(SSL_CTX_set_verify) X(SSL_accept) X(SSL_connect) X(SSL_ctrl) X(SSL_free) X(SSL_get_error)  \
  X(SSL_get_ex_data) X(SSL_get_ex_data_X509_STORE_CTX_idx) X(SSL_get_shutdown) X(SSL_get_verify_mode) X(SSL_new)      \
  X(SSL_read) X(SSL_set_bio) X(SSL_set_ex_data) X(SSL_set_verify) X(SSL_shutdown) X(SSL_write) X(TLS_client_method) X(TLS_method) X(TLS_server_method)   \
  X(X509_STORE_CTX_get_current_cert) X(X509_STORE_CTX_get_error_depth) X(X509_STORE_CTX_get_ex_data)                 \
  X(X509_check_host) X(X509_check_ip_asc)

#define VEXA_OPENSSL_ON_DEMAND(name) \
  inline platform::OnDemandFunction<decltype(::name)> vexa_openssl_##name{rr::openssl::library(), #name};
VEXA_OPENSSL_FUNCTIONS(VEXA_OPENSSL_ON_DEMAND)
#undef VEXA_OPENSSL_ON_DEMAND

#define BIO_ctrl vexa_openssl_BIO_ctrl
#define BIO_ctrl_pending vexa_openssl_BIO_ctrl_pending
#define BIO_free vexa_openssl_BIO_free
#define BIO_new_bio_pair vexa_openssl_BIO_new_bio_pair
#define BIO_read vexa_openssl_BIO_read
#define BIO_write vexa_openssl_BIO_write
#define CRYPTO_free vexa_openssl_CRYPTO_free
#define ERR_clear_error vexa_openssl_ERR_clear_error
#define ERR_get_error vexa_openssl_ERR_get_error
#define ERR_reason_error_string vexa_openssl_ERR_reason_error_string
#define SSL_CTX_ctrl vexa_openssl_SSL_CTX_ctrl
#define SSL_CTX_free vexa_openssl_SSL_CTX_free
#define SSL_CTX_get_default_passwd_cb_userdata vexa_openssl_SSL_CTX_get_default_passwd_cb_userdata
#define SSL_CTX_get_ex_data vexa_openssl_SSL_CTX_get_ex_data
#define SSL_CTX_get_verify_callback vexa_openssl_SSL_CTX_get_verify_callback
#define SSL_CTX_new vexa_openssl_SSL_CTX_new
#define SSL_CTX_set_default_passwd_cb_userdata vexa_openssl_SSL_CTX_set_default_passwd_cb_userdata
#define SSL_CTX_set_default_verify_paths vexa_openssl_SSL_CTX_set_default_verify_paths
#define SSL_CTX_set_ex_data vexa_openssl_SSL_CTX_set_ex_data
#define SSL_CTX_set_options vexa_openssl_SSL_CTX_set_options
#define SSL_CTX_set_verify vexa_openssl_SSL_CTX_set_verify
#define SSL_accept vexa_openssl_SSL_accept
#define SSL_connect vexa_openssl_SSL_connect
#define SSL_ctrl vexa_openssl_SSL_ctrl
#define SSL_free vexa_openssl_SSL_free
#define SSL_get_error vexa_openssl_SSL_get_error
#define SSL_get_ex_data vexa_openssl_SSL_get_ex_data
#define SSL_get_ex_data_X509_STORE_CTX_idx vexa_openssl_SSL_get_ex_data_X509_STORE_CTX_idx
#define SSL_get_shutdown vexa_openssl_SSL_get_shutdown
#define SSL_get_verify_mode vexa_openssl_SSL_get_verify_mode
#define SSL_new vexa_openssl_SSL_new
#define SSL_read vexa_openssl_SSL_read
#define SSL_set_bio vexa_openssl_SSL_set_bio
#define SSL_set_ex_data vexa_openssl_SSL_set_ex_data
#define SSL_set_verify vexa_openssl_SSL_set_verify
#define SSL_shutdown vexa_openssl_SSL_shutdown
#define SSL_write vexa_openssl_SSL_write
#define TLS_client_method vexa_openssl_TLS_client_method
#define TLS_method vexa_openssl_TLS_method
#define TLS_server_method vexa_openssl_TLS_server_method
#define X509_STORE_CTX_get_current_cert vexa_openssl_X509_STORE_CTX_get_current_cert
#define X509_STORE_CTX_get_error_depth vexa_openssl_X509_STORE_CTX_get_error_depth
#define X509_STORE_CTX_get_ex_data vexa_openssl_X509_STORE_CTX_get_ex_data
#define X509_check_host vexa_openssl_X509_check_host
#define X509_check_ip_asc vexa_openssl_X509_check_ip_asc
