#pragma once
// Where a gateway's exchanges may run besides the session's own executor: the other workers,
// each with the gateway client that is serial on it. Given only to the stdio session, whose
// calls would otherwise all share one worker; HTTP sessions are already spread over workers.
// An exchange goes elsewhere only while another of the same gateway is in flight, so a lone
// call keeps its latency; the others take the workers in turn.
//
// Its counts are atomic, so the session's executor need not be serial.

#include "http_client/client.h"

#include <boost/asio/any_io_executor.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace quillbox::tools {

struct ExchangeWorker {
  boost::asio::any_io_executor executor;
  // Built on `executor`, with the options of the session's own client.
  std::shared_ptr<http_client::Client> client;
};

class ExchangePlacement {
 public:
  explicit ExchangePlacement(std::vector<ExchangeWorker> workers);
  ~ExchangePlacement();
  ExchangePlacement(const ExchangePlacement&) = delete;
  ExchangePlacement& operator=(const ExchangePlacement&) = delete;

  // Counts an exchange as in flight for as long as it lives.
  class InFlight {
   public:
    explicit InFlight(ExchangePlacement& placement) : placement_(placement) {
      ++placement_.in_flight_;
    }
    ~InFlight() { --placement_.in_flight_; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

   private:
    ExchangePlacement& placement_;
  };

  // The worker for an exchange about to start, or none when it should run at home: there is
  // no other worker, or no other exchange is in flight.
  const ExchangeWorker* place();

 private:
  std::vector<ExchangeWorker> workers_;
  std::atomic<std::size_t> in_flight_ = 0;
  std::atomic<std::size_t> next_ = 0;
};

}  // namespace quillbox::tools
