/*
 * Posts the hydrate request, with a dry_run flag only when one is asked for. The reply becomes the
 * gateway error text on a non-success status, or otherwise a report that knows whether it was a
 * dry run.
 */
#include "tools/hydrate_tool.h"

#include "render/gateway_messages.h"
#include "render/render_hydrate_report.h"
#include "tools/gateway.h"

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

constexpr std::string_view hydrate_path = "/api/v1/graph/hydrate";

std::string hydrate_answer(const GatewayReply& reply, bool dry_run) {
  if (!is_success_status(reply.status)) {
    return render::gateway_error_message(reply.status, reply.body);
  }
  return render::render_hydrate_report(reply.body, dry_run);
}

}  // namespace

asio::awaitable<ToolText> handle_hydrate(const Gateway& gateway, params::HydrateParams params) {
  const bool dry_run = params.dry_run.value_or(false);
  std::vector<http_client::QueryPair> query;
  // When dry_run is false, no query pair is sent at all, rather than "dry_run=false".
  if (dry_run) query.push_back({"dry_run", "true"});
  // dry_run is captured by value because params is gone once this plain function returns.
  return gateway.post(hydrate_path, std::move(query), [dry_run](const GatewayReply& reply) {
    return hydrate_answer(reply, dry_run);
  });
}

}  // namespace quillbox::tools
