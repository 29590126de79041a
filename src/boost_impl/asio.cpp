// Asio's and Beast's function bodies, compiled once for the whole program instead of in every
// file that includes their headers.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
