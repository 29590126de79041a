#pragma once
// Storing and recalling knowledge: ingest, recall and preflight. Each handler checks its
// arguments, calls the gateway and answers with one text; it never fails.

#include "params/param_records.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quillbox::tools {

class Gateway;

boost::asio::awaitable<std::string> handle_ingest(const Gateway& gateway,
                                                  params::IngestParams params);
boost::asio::awaitable<std::string> handle_recall(const Gateway& gateway,
                                                  params::RecallParams params);
boost::asio::awaitable<std::string> handle_preflight(const Gateway& gateway,
                                                     params::PreflightParams params);

}  // namespace quillbox::tools
