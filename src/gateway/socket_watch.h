#pragma once
// A socket that libcurl owns, watched for readiness with Asio waits. This is the one part of
// the client tied to POSIX descriptors; a Windows build would watch the socket through an
// Asio socket object instead. Internal to the http module.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/strand.hpp>
#include <curl/curl.h>

namespace quillbox::gateway::detail {

// libcurl owns the socket; the descriptor only watches it and is released, never closed.
struct SocketWatch {
  SocketWatch(const boost::asio::strand<boost::asio::any_io_executor>& strand, curl_socket_t s)
      : socket(s), descriptor(strand) {}

  curl_socket_t socket;
  boost::asio::posix::stream_descriptor descriptor;
  int wanted = 0;
  bool reading = false;
  bool writing = false;
  bool removed = false;
};

}  // namespace quillbox::gateway::detail
