// Asio's TLS stream bodies, compiled once, in a library of their own so that only the code
// that speaks TLS links OpenSSL.
#include <boost/asio/ssl/impl/src.hpp>
