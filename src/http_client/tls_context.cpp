#include "http_client/tls_context.h"

#include <openssl/ssl.h>

namespace asio = boost::asio;

namespace quillbox::http_client::detail {
namespace {

asio::ssl::context make_context() {
  asio::ssl::context context(asio::ssl::context::tls_client);
  boost::system::error_code ignored;
  // Without a store every handshake fails verification, which is reported as a failed
  // connection; there is nothing better to do at start-up.
  context.set_default_verify_paths(ignored);
  context.set_verify_mode(asio::ssl::verify_peer, ignored);
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
  // An idle pooled connection then holds no read or write buffer.
  SSL_CTX_set_mode(context.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  return context;
}

}  // namespace

asio::ssl::context& tls_client_context() {
  static asio::ssl::context context = make_context();
  return context;
}

}  // namespace quillbox::http_client::detail
