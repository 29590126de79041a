#pragma once
// Connecting isolated graph nodes to their named peers, and the gateway's hydration report
// shown as Markdown. The handler calls the gateway through send_with_retry and answers with
// one text; it never fails.

#include "params/param_records.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

namespace quillbox {

class ToolServer;

boost::asio::awaitable<std::string> handle_hydrate(const ToolServer& server, HydrateParams params);

// "- … and {count} more\n": the line that stands for the items left out of a long list.
std::string more_items_line(std::uint64_t count);

}  // namespace quillbox
