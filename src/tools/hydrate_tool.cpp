#include "tools/hydrate_tool.h"

#include "render/gateway_messages.h"
#include "render/render_hydrate_report.h"
#include "tools/gateway.h"

namespace asio = boost::asio;

namespace quillbox::tools {
namespace {

constexpr std::string_view hydrate_path = "/api/v1/graph/hydrate";

}  // namespace

asio::awaitable<std::string> handle_hydrate(const Gateway& gateway, params::HydrateParams params) {
  const bool dry_run = params.dry_run.value_or(false);
  std::vector<http_client::QueryPair> query;
  if (dry_run) query.push_back({"dry_run", "true"});
  auto reply = co_await gateway.post(hydrate_path, std::move(query));
  if (!reply) co_return reply.error();
  if (!is_success_status(reply->status)) {
    co_return render::gateway_error_message(reply->status, reply->body);
  }
  co_return co_await gateway.render(std::move(*reply), [dry_run](const GatewayReply& answer) {
    return render::render_hydrate_report(answer.body, dry_run);
  });
}

}  // namespace quillbox::tools
