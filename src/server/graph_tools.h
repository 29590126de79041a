#pragma once
// Exploring the knowledge graph: the neighbourhood of an entity and the entry points by kind.
// Each handler checks its arguments, calls the gateway through send_with_retry and answers
// with one text; it never fails.

#include "gateway/request.h"
#include "params/param_records.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

class ToolServer;

boost::asio::awaitable<std::string> handle_graph(const ToolServer& server, GraphParams params);
boost::asio::awaitable<std::string> handle_graph_entry_points(const ToolServer& server,
                                                              GraphEntryPointsParams params);

// GET of the neighbourhood: "depth", then "entity_id" when given, otherwise "entity" when
// given. A given empty text is still sent.
gateway::Request graph_neighbors_request(const ToolServer& server, std::uint32_t depth,
                                         const std::optional<std::string>& entity,
                                         const std::optional<std::string>& entity_id);

// GET of the entities of one kind: "kind", "limit", then "query" only when it is not empty.
gateway::Request entry_points_request(const ToolServer& server, std::string_view kind,
                                      std::uint32_t limit, std::string_view query);

}  // namespace quillbox
