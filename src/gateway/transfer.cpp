/*
 * Sets up one libcurl easy handle per request and feeds its callbacks into a Transfer. Header
 * lines are collected per response block until a block that is neither informational nor a
 * followed redirect ends. That block becomes the head, and ClientCore::on_head is told about it.
 * Body bytes are appended to transfer.body. wait_for wraps ClientCore::wait as an awaitable with
 * per-wait cancellation, and classify maps the curl result of a failed exchange to a
 * SendErrorKind.
 */
#include "gateway/transfer.h"

#include "gateway/client.h"
#include "gateway/client_core.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <climits>

namespace asio = boost::asio;

namespace quillbox::gateway::detail {
namespace {

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void end_header_block(Transfer& transfer) {
  long code = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
  // Interim 1xx responses such as 100 Continue come before the real one, so their block is
  // ignored.
  if (code >= 100 && code < 200) return;
  // libcurl follows every 3xx that names a location; its headers are not the answer's.
  if (code >= 300 && code < 400 && transfer.block_has_location) {
    transfer.redirected = true;
    return;
  }
  transfer.status = static_cast<std::uint16_t>(code);
  transfer.headers = std::move(transfer.block_headers);
  transfer.head_received = true;
  // Reached from curl's header callback, which runs inside a socket action on the strand.
  transfer.core->on_head(transfer);
}

void read_header_line(Transfer& transfer, std::string_view line) {
  if (transfer.head_received) return;  // trailers of a chunked body
  // Each status line starts a new block, so the headers of an earlier 1xx or redirect response are
  // discarded.
  if (line.starts_with("HTTP/")) {
    transfer.block_headers.clear();
    transfer.block_has_location = false;
    return;
  }
  // The blank line that ends a block arrives as "\r\n", and once trimmed to empty it ends the
  // block.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (line.empty()) {
    end_header_block(transfer);
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  Header header{std::string(line.substr(0, colon)),
                std::string(trim_blanks(line.substr(colon + 1)))};
  // Only a non-empty Location header marks the block as a redirect that libcurl will follow.
  if (!header.value.empty() && has_name(header, "location")) {
    transfer.block_has_location = true;
  }
  transfer.block_headers.push_back(std::move(header));
}

std::size_t on_header_data(char* data, std::size_t size, std::size_t count, void* user) {
  read_header_line(*static_cast<Transfer*>(user), std::string_view(data, size * count));
  // Returning the full size tells libcurl the data was consumed. Any other value would abort the
  // transfer.
  return size * count;
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

curl_slist* header_list_for(const Request& request) {
  std::vector<std::string> lines;
  for (const auto& header : request.headers()) {
    // libcurl drops a header written "name:"; "name;" is its way to send an empty value.
    lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (!find_header(request.headers(), "accept")) lines.emplace_back("accept: */*");
  // Without these, libcurl would add a form content type to bodies and "Expect: 100-continue"
  // to large ones.
  if (!find_header(request.headers(), "content-type")) lines.emplace_back("content-type:");
  lines.emplace_back("expect:");
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* extended = curl_slist_append(list, line.c_str());
    // On allocation failure the partial list is freed and null is returned, which configure
    // reports as CURLE_OUT_OF_MEMORY.
    if (!extended) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = extended;
  }
  return list;
}

class EasySetup {
 public:
  explicit EasySetup(CURL* easy) : easy_(easy) {}
  // After the first failing option, the remaining calls are skipped and result keeps that
  // failure's code.
  template <typename Value> EasySetup& set(CURLoption option, Value value) {
    if (result_ == CURLE_OK) result_ = curl_easy_setopt(easy_, option, value);
    return *this;
  }
  CURLcode result() const { return result_; }

 private:
  CURL* easy_;
  CURLcode result_ = CURLE_OK;
};

void set_method_and_body(EasySetup& setup, Transfer& transfer, Method method) {
  // The size is set so that a body holding NUL bytes is sent in full. POSTFIELDS does not copy, so
  // request_body must stay in the Transfer while the handle runs.
  const auto body_size = static_cast<curl_off_t>(transfer.request_body.size());
  const auto set_body = [&] {
    setup.set(CURLOPT_POSTFIELDSIZE_LARGE, body_size)
        .set(CURLOPT_POSTFIELDS, transfer.request_body.c_str());
  };
  switch (method) {
  case Method::get:
    setup.set(CURLOPT_HTTPGET, 1L);
    break;
  case Method::post:
    setup.set(CURLOPT_POST, 1L);
    set_body();
    break;
  case Method::put:
    // PUT reuses the POST body setup and renames the method.
    setup.set(CURLOPT_CUSTOMREQUEST, "PUT");
    set_body();
    break;
  case Method::delete_:
    setup.set(CURLOPT_CUSTOMREQUEST, "DELETE");
    break;
  }
}

CURLcode configure(Transfer& transfer, const Request& request, const ClientOptions& options) {
  EasySetup setup(transfer.easy);
  // PRIVATE gives collect_finished the Transfer's address. The header and body callbacks get the
  // same pointer, so the Transfer must not move, which holds because it lives in a shared_ptr
  // allocation.
  setup.set(CURLOPT_PRIVATE, static_cast<void*>(&transfer))
      .set(CURLOPT_URL, transfer.url.c_str())
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_FOLLOWLOCATION, 1L)
      .set(CURLOPT_MAXREDIRS, 10L)
      .set(CURLOPT_PATH_AS_IS, 1L)
      .set(CURLOPT_TCP_KEEPALIVE, 1L)
      .set(CURLOPT_TCP_KEEPIDLE, 15L)
      .set(CURLOPT_TCP_KEEPINTVL, 15L)
      .set(CURLOPT_MAXAGE_CONN, 90L)
      // Zero would mean libcurl's built-in 300 seconds; the gateway client has no connect limit.
      .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX))
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
      .set(CURLOPT_HEADERFUNCTION, &on_header_data)
      .set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer))
      .set(CURLOPT_WRITEFUNCTION, &on_body_data)
      .set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  if (options.total_timeout) {
    setup.set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count()));
  }
  if (!options.reuse_connections)
    setup.set(CURLOPT_FRESH_CONNECT, 1L).set(CURLOPT_FORBID_REUSE, 1L);
  set_method_and_body(setup, transfer, request.method());
  transfer.header_list = header_list_for(request);
  // Checked before HTTPHEADER so a null list is never installed.
  if (!transfer.header_list) return CURLE_OUT_OF_MEMORY;
  setup.set(CURLOPT_HTTPHEADER, transfer.header_list);
  return setup.result();
}

bool is_connect_failure(CURLcode code) {
  switch (code) {
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
  case CURLE_PROXY:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CRL_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_INVALIDCERTSTATUS:
  case CURLE_SSL_CLIENTCERT:
    return true;
  default:
    return false;
  }
}

// The order matters: redirect failures come first, then timeouts, then connection failures, and
// everything else is a request error. A malformed or unsupported URL after a followed redirect is
// blamed on the redirect. A send or receive error whose OS errno is ETIMEDOUT counts as a timeout.
SendErrorKind classify(const Transfer& transfer) {
  const CURLcode code = transfer.result;
  if (code == CURLE_TOO_MANY_REDIRECTS) return SendErrorKind::redirect;
  if (transfer.redirected && (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)) {
    return SendErrorKind::redirect;
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return SendErrorKind::timeout;
  if ((code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR) && transfer.os_errno == ETIMEDOUT) {
    return SendErrorKind::timeout;
  }
  if (is_connect_failure(code)) return SendErrorKind::connect;
  return SendErrorKind::request;
}

}  // namespace

Transfer::Transfer(std::shared_ptr<ClientCore> owner)
    : core(std::move(owner)), easy(curl_easy_init()) {}

Transfer::~Transfer() {
  if (easy) curl_easy_cleanup(easy);
  curl_slist_free_all(header_list);
}

std::variant<std::shared_ptr<Transfer>, SendError> prepare_transfer(const Request& request) {
  // The transfer holds the client's core, so the core lives as long as any of its transfers.
  auto transfer = std::make_shared<Transfer>(request.client()->core());
  transfer->url = request.address();
  // curl_easy_init failed, and the destructor skips cleanup for a null handle.
  if (!transfer->easy) return SendError{SendErrorKind::request, transfer->url};
  transfer->request_body = request.body().value_or(std::string());
  // Returning here drops the transfer, whose destructor frees the easy handle and any header list.
  if (configure(*transfer, request, transfer->core->options()) != CURLE_OK) {
    return SendError{SendErrorKind::builder, transfer->url};
  }
  return transfer;
}

asio::awaitable<void> wait_for(const std::shared_ptr<Transfer>& transfer, Stage stage) {
  // An exchange that has ended needs no trip to the strand: its results are published.
  if (transfer->finished.load()) co_return;
  // async_initiate calls this with the coroutine's completion handler. The executor falls back to
  // the core's when the handler has none associated.
  const auto initiate = [&transfer, stage](auto handler) {
    const asio::any_io_executor executor =
        asio::get_associated_executor(handler, transfer->core->executor());
    // The type-erased waiter puts a cancellation state of its own into the handler's slot,
    // so the cancellation handler goes into the waiter's slot.
    Waiter waiter(std::move(handler));
    // Ids start at 1 and grow by one per wait, which lets cancel tell each wait apart.
    const auto wait_id = transfer->last_wait_id.fetch_add(1) + 1;
    auto slot = asio::get_associated_cancellation_slot(waiter);
    if (slot.is_connected()) {
      slot.assign([weak = std::weak_ptr<Transfer>(transfer), wait_id](asio::cancellation_type) {
        if (auto cancelled = weak.lock()) cancelled->core->cancel(cancelled, wait_id);
      });
    }
    // Completes with an error code. use_awaitable turns a non-success code into a thrown
    // system_error.
    transfer->core->wait(transfer, stage, wait_id, executor, std::move(waiter));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      initiate, asio::use_awaitable);
}

void abandon(const std::shared_ptr<Transfer>& transfer) {
  // An ended transfer needs no trip to the strand, and a running one is stopped there.
  if (!transfer->finished.load()) transfer->core->abandon(transfer);
}

SendError send_error_of(const Transfer& transfer) { return {classify(transfer), transfer.url}; }

}  // namespace quillbox::gateway::detail
