#pragma once
// The TLS settings every TLS connection of the client shares: peer verification against the
// system's certificate store (OpenSSL's default locations, so SSL_CERT_FILE and SSL_CERT_DIR
// apply), TLS 1.2 or later. Made once per process, on first use, and shared by all clients, so a
// client made for a single request does not load the certificate store again.

#include <boost/asio/ssl/context.hpp>

namespace quillbox::http_client::detail {

boost::asio::ssl::context& tls_client_context();

}  // namespace quillbox::http_client::detail
