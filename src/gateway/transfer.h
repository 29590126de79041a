#pragma once
// One exchange on a client's curl multi handle: the easy handle, what it sends, and what has
// arrived so far. Internal to the http module.
//
// Fields under "strand" are touched only on the client's strand while the transfer runs.
// The head fields are written once, before the head waiter is completed, and only read
// afterwards; the end fields likewise, before `finished` is set and the end waiter completed.

#include "gateway/request.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillbox::gateway::detail {

class ClientCore;

enum class Stage { head, end };

using Waiter = boost::asio::any_completion_handler<void(boost::system::error_code)>;

struct Transfer {
  explicit Transfer(std::shared_ptr<ClientCore> owner);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Keeps the client alive while the exchange runs, also a delete's client of its own.
  const std::shared_ptr<ClientCore> core;
  CURL* const easy;
  curl_slist* header_list = nullptr;
  std::string url;
  std::string request_body;

  // strand: the header block being read, and whether a redirect was taken.
  std::vector<Header> block_headers;
  bool block_has_location = false;
  bool redirected = false;
  bool in_multi = false;
  bool ended = false;
  std::optional<Waiter> waiter;
  boost::asio::any_io_executor waiter_work;
  Stage waiting_for = Stage::head;
  std::uint64_t waiting_id = 0;

  // head
  bool head_received = false;
  std::uint16_t status = 0;
  std::vector<Header> headers;

  // end
  CURLcode result = CURLE_OK;
  long os_errno = 0;
  std::string body;

  std::atomic<std::uint64_t> last_wait_id{0};
  std::atomic<bool> finished{false};
};

// A transfer for the request, its easy handle configured, or the failure that prevents it.
std::variant<std::shared_ptr<Transfer>, SendError> prepare_transfer(const Request& request);

// Starts the transfer if it is not running yet and waits until `stage` is reached or the
// exchange has ended. Throws operation_aborted when the awaiting coroutine is cancelled,
// after abandoning the transfer.
boost::asio::awaitable<void> wait_for(const std::shared_ptr<Transfer>& transfer, Stage stage);

// Stops the transfer if it still runs; its connection is closed.
void abandon(const std::shared_ptr<Transfer>& transfer);

// How a failed exchange that produced no response is reported.
SendError send_error_of(const Transfer& transfer);

}  // namespace quillbox::gateway::detail
