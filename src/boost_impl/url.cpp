// Boost.URL's function bodies, compiled once for the whole program.
#include <boost/url/src.hpp>
